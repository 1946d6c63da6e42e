#include "tools/keldaxctl/vcd_writer.h"

#include "cards/card_texts.h"
#include "driver/keldax_registers.h"
#include "tools/keldaxctl/command_error.h"
#include "tools/keldaxctl/descriptor_write.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace kctl {
using namespace kcards;

namespace {

// Written out in one go once it is this full or FlushDelay after a change,
// whichever comes first; a storm's changes cost a few byte copies each, not
// a system call.
constexpr qsizetype FlushSize = 64 * 1024;
// Room at the end for one change line past FlushSize, at most.
constexpr qsizetype TimeLineSize = 24;  // "#" + 19 digits + "\n", rounded up

constexpr char FirstCodeChar = '!';
constexpr int CodeChars = '~' - '!' + 1;

// Wire n's identifier code: n in base 94, digits '!'..'~', least significant
// first; one character for the first 94 wires.
QByteArray IdentifierCode(qsizetype n)
{
    QByteArray code;
    do {
        code += char(FirstCodeChar + n % CodeChars);
        n /= CodeChars;
    } while (n > 0);
    return code;
}

constexpr qsizetype BytesFor(qsizetype bits) { return (bits + 7) / 8; }

}  // namespace

VCDWriter::VCDWriter(const QString &path) : path_(path), buffer_(std::size_t(FlushSize))
{
    // O_EXCL tells a file made here from one that was there, which is never
    // removed; neither is cut before the first write (no O_TRUNC). Without
    // O_NONBLOCK a FIFO nobody reads would hold open(2) for good, past
    // Ctrl-C and -t; it fails at once instead, and the writes wait for room
    // in poll(2), where a signal ends the wait.
    const QByteArray name = QFile::encodeName(path);
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    created_ = fd_ >= 0;
    if (fd_ < 0 && errno == EEXIST)
        fd_ = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    fd_ = AboveStandard(fd_);
    if (fd_ < 0)
        throw CardError(QStringLiteral("cannot create %1: %2")
                            .arg(PrintableText(path), errno == ENXIO ? QStringLiteral("a FIFO that nothing reads")
                                                      : QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    ::fstat(fd_, &info);
    regular_ = S_ISREG(info.st_mode);
    device_ = info.st_dev;
    inode_ = info.st_ino;
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(FlushDelay);
    QObject::connect(&flushTimer_, &QTimer::timeout, &flushTimer_, [this] {
        flushDue_ = false;
        TimeAfterChanges();
        Flush();
    });
}

VCDWriter::~VCDWriter()
{
    if (!closed_)
        Finish(0);
}

qsizetype VCDWriter::AddWire(const QString &scope, const QString &name)
{
    Q_ASSERT(!begun_);
    qsizetype scopeIndex = scopes_.indexOf(scope);
    if (scopeIndex < 0) {
        scopeIndex = scopes_.size();
        scopes_.append(scope);
    }
    const QByteArray line = '0' + IdentifierCode(qsizetype(wires_.size())) + '\n';
    Wire wire{{}, line.size(), name.toUtf8(), scopeIndex};
    Q_ASSERT(line.size() <= qsizetype(wire.line.size()));
    std::copy(line.begin(), line.end(), wire.line.begin());
    wires_.push_back(wire);
    return qsizetype(wires_.size() - 1);
}

int VCDWriter::AddValue(const QString &scope, const QStringList &bitNames)
{
    Q_ASSERT(bitNames.size() <= 32 || bitNames.size() % 24 == 0);
    values_.push_back({qsizetype(wires_.size()), bitNames.size(), qsizetype(states_.size())});
    for (const QString &name : bitNames)
        AddWire(scope, name);
    states_.resize(states_.size() + std::size_t(BytesFor(bitNames.size())));
    return int(values_.size() - 1);
}

void VCDWriter::AddMarker(const QString &scope, const QString &name)
{
    Q_ASSERT(marker_ < 0);
    marker_ = AddWire(scope, name);
}

void VCDWriter::SetDate(const QString &text)
{
    Q_ASSERT(!begun_);
    date_ = text;
}

void VCDWriter::Begin()
{
    if (begun_)
        return;
    begun_ = true;
    FlushSoon();
    if (date_.isEmpty())
        date_ = QDateTime::currentDateTime().toString(Qt::ISODate);
    Append("$date " + date_.toUtf8() + " $end\n");
    Append("$version keldaxctl " KELDAXCTL_VERSION " $end\n");
    Append("$timescale 1 us $end\n");
    for (qsizetype scope = 0; scope < scopes_.size(); ++scope) {
        Append("$scope module " + scopes_[scope].toUtf8() + " $end\n");
        for (const Wire &wire : wires_)
            if (wire.scope == scope)
                Append("$var wire 1 " + QByteArrayView(wire.line.data() + 1, wire.lineLength - 2).toByteArray()
                       + ' ' + wire.name + " $end\n");
        Append("$upscope $end\n");
    }
    Append("$enddefinitions $end\n");
    Append("#0\n$dumpvars\n");
    writtenTime_ = 0;
    // Nothing was read yet: the values are unknown. The marker is 0: no event yet.
    for (qsizetype i = 0; i < qsizetype(wires_.size()); ++i) {
        std::array<char, 8> line = wires_[std::size_t(i)].line;
        line[0] = i == marker_ ? '0' : 'x';
        Append(QByteArrayView(line.data(), wires_[std::size_t(i)].lineLength));
    }
    Append("$end\n");
    untimedChange_ = true;
}

void VCDWriter::Change(std::int64_t microseconds, int value, std::uint32_t bits)
{
    Q_ASSERT(begun_);
    time_ = std::max(time_, microseconds);
    Value &changed = values_[std::size_t(value)];
    MakeRoom(changed.bitCount);
    FlushSoon();
    if (markerFall_ <= time_)
        EndMark();
    for (qsizetype i = 0; i < BytesFor(changed.bitCount); ++i)
        ChangeByte(changed, i, std::uint8_t(bits >> (8 * i)));
    changed.known = true;
}

void VCDWriter::Change(std::int64_t microseconds, int value, const TCOSData &data)
{
    Q_ASSERT(begun_);
    time_ = std::max(time_, microseconds);
    Value &changed = values_[std::size_t(value)];
    MakeRoom(changed.bitCount);
    FlushSoon();
    if (markerFall_ <= time_)
        EndMark();
    const auto groups = std::min(std::size_t(changed.bitCount / 24), data.size());
    for (std::size_t group = 0; group < groups; ++group)
        for (qsizetype port = 0; port < keldax::COSBytesPerGroup; ++port)
            ChangeByte(changed, qsizetype(group) * keldax::COSBytesPerGroup + port, data[group][std::size_t(port)]);
    changed.known = true;
}

void VCDWriter::Mark(std::int64_t microseconds)
{
    Q_ASSERT(begun_ && marker_ >= 0);
    time_ = std::max(time_, microseconds);
    MakeRoom(1);
    FlushSoon();
    if (markerFall_ < time_)
        EndMark();
    if (!markerHigh_) {
        markerHigh_ = true;
        WriteTime(time_);
        WriteWire(marker_, '1');
    }
    markerFall_ = time_ + MarkWidth;
}

void VCDWriter::EndMark()
{
    markerHigh_ = false;
    WriteTime(markerFall_);
    markerFall_ = NoFall;
    WriteWire(marker_, '0');
}

// Only where MakeRoom made room for it.
void VCDWriter::WriteWire(qsizetype wire, char state)
{
    const Wire &written = wires_[std::size_t(wire)];
    char *out = buffer_.data() + used_;
    std::memcpy(out, written.line.data(), sizeof(Wire::line));
    out[0] = state;
    used_ += written.lineLength;
    untimedChange_ = true;
}

void VCDWriter::MakeRoom(qsizetype bits)
{
    // Every bit's line is copied whole, so it takes a Wire::line of room;
    // the marker's fall may come first, at a time of its own.
    const qsizetype most = 2 * TimeLineSize + (bits + 1) * qsizetype(sizeof(Wire::line));
    if (used_ + most > qsizetype(buffer_.size())) {
        Flush();
        if (most > qsizetype(buffer_.size()))
            buffer_.resize(std::size_t(most));
    }
}

void VCDWriter::FlushSoon()
{
    if (flushDue_)
        return;
    flushDue_ = true;
    flushTimer_.start();
}

void VCDWriter::ChangeByte(const Value &value, qsizetype byteIndex, std::uint8_t next)
{
    std::uint8_t &state = states_[std::size_t(value.firstByte + byteIndex)];
    const qsizetype bitsHere = std::min<qsizetype>(8, value.bitCount - 8 * byteIndex);
    const auto mask = std::uint8_t((1u << bitsHere) - 1);
    auto changed = std::uint8_t(value.known ? (state ^ next) & mask : mask);
    if (changed == 0)
        return;
    state = std::uint8_t((state & ~mask) | (next & mask));
    WriteTime(time_);
    const Wire *wires = &wires_[std::size_t(value.firstWire + 8 * byteIndex)];
    char *out = buffer_.data() + used_;
    for (; changed != 0; changed &= std::uint8_t(changed - 1)) {
        const int bit = std::countr_zero(changed);
        std::memcpy(out, wires[bit].line.data(), sizeof(Wire::line));
        out[0] = char('0' + (next >> bit & 1));
        out += wires[bit].lineLength;
    }
    used_ = out - buffer_.data();
    untimedChange_ = true;
}

// Only where MakeRoom made room for it.
void VCDWriter::WriteTime(std::int64_t microseconds)
{
    if (microseconds == writtenTime_)
        return;
    writtenTime_ = microseconds;
    untimedChange_ = false;
    char *out = buffer_.data() + used_;
    *out++ = '#';
    out = std::to_chars(out, out + TimeLineSize - 2, microseconds).ptr;
    *out++ = '\n';
    used_ = out - buffer_.data();
}

// A change placed later than this time keeps it: a dump never goes back.
void VCDWriter::TimeAfterChanges()
{
    if (!untimedChange_ || closed_)
        return;
    MakeRoom(0);
    WriteTime(writtenTime_ + 1);
    time_ = std::max(time_, writtenTime_);
}

void VCDWriter::Append(QByteArrayView text)
{
    if (used_ + text.size() > qsizetype(buffer_.size())) {
        Flush();
        buffer_.resize(std::max(buffer_.size(), std::size_t(text.size())));
    }
    std::copy(text.begin(), text.end(), buffer_.begin() + used_);
    used_ += text.size();
}

void VCDWriter::Close(std::int64_t microseconds)
{
    Q_ASSERT(!closed_);
    Finish(microseconds);
    if (writeError_ != 0)
        throw CardError(QStringLiteral("cannot write %1: %2")
                            .arg(PrintableText(path_), QString::fromLocal8Bit(WriteErrorText(writeError_))));
}

void VCDWriter::Finish(std::int64_t microseconds)
{
    closed_ = true;
    flushTimer_.stop();
    if (!begun_) {
        RemoveIfCreated();
        ::close(fd_);
        return;
    }
    MakeRoom(0);
    if (markerFall_ != NoFall)
        EndMark();
    WriteTime(std::max({microseconds, time_, writtenTime_ + 1}));
    Flush();
    // A file system may report a lost write only now (NFS).
    if (::close(fd_) != 0 && errno != EINTR && writeError_ == 0)
        writeError_ = errno;
}

void VCDWriter::RemoveIfCreated()
{
    struct stat now {};
    const QByteArray name = QFile::encodeName(path_);
    if (created_ && regular_ && ::lstat(name.constData(), &now) == 0 && S_ISREG(now.st_mode)
        && now.st_dev == device_ && now.st_ino == inode_)
        ::unlink(name.constData());
}

void VCDWriter::Flush()
{
    if (writeError_ == 0 && used_ > 0) {
        // The file that was there stays as it was until now.
        if (!written_ && regular_ && !created_ && ::ftruncate(fd_, 0) != 0)
            writeError_ = errno;
        written_ = true;
        std::size_t written = 0;
        if (writeError_ == 0)
            writeError_ = WriteAll(fd_, !regular_, buffer_.data(), std::size_t(used_), &written);
        // A full disk took part of the buffer: the file ends on the last
        // whole line it got, never on a half one.
        if (writeError_ != 0 && regular_) {
            const auto whole = std::find(std::make_reverse_iterator(buffer_.begin() + qsizetype(written)),
                                         buffer_.rend(), '\n');
            written = std::size_t(buffer_.rend() - whole);
            if (::ftruncate(fd_, fileSize_ + off_t(written)) != 0)
                written = 0;  // what is there stays; the error is said all the same
        }
        fileSize_ += off_t(written);
        if (writeError_ != 0 && failed_)
            failed_();
    }
    used_ = 0;
}

}  // namespace kctl
