#include "vcd_writer.h"

#include "command_error.h"

#include <QDateTime>

#include <algorithm>
#include <bit>
#include <charconv>

namespace {

// Written out in one go once it holds this much; a storm's changes cost an
// append each, not a system call.
constexpr qsizetype flushSize = 64 * 1024;

constexpr char firstCodeChar = '!';
constexpr int codeChars = '~' - '!' + 1;

// Wire n's identifier code: n in base 94, digits '!'..'~', least significant
// first; one character for the first 94 wires.
QByteArray IdentifierCode(qsizetype n)
{
    QByteArray code;
    do {
        code += char(firstCodeChar + n % codeChars);
        n /= codeChars;
    } while (n > 0);
    return code;
}

constexpr qsizetype BytesFor(qsizetype bits) { return (bits + 7) / 8; }

}  // namespace

VcdWriter::VcdWriter(const QString &path) : file_(path)
{
    // Unbuffered: buffer_ is the only buffer, so nothing is copied twice.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw CardError(QStringLiteral("cannot create %1: %2").arg(path, file_.errorString()));
    buffer_.reserve(flushSize + 4096);
}

VcdWriter::~VcdWriter()
{
    if (!closed_)
        Finish(0);
}

int VcdWriter::AddValue(const QString &scope, const QStringList &bitNames)
{
    Q_ASSERT(!begun_);
    qsizetype scopeIndex = scopes_.indexOf(scope);
    if (scopeIndex < 0) {
        scopeIndex = scopes_.size();
        scopes_.append(scope);
    }
    values_.push_back({qsizetype(wires_.size()), bitNames.size(), qsizetype(states_.size())});
    for (const QString &name : bitNames)
        wires_.push_back({IdentifierCode(qsizetype(wires_.size())), name.toUtf8(), scopeIndex});
    states_.resize(states_.size() + std::size_t(BytesFor(bitNames.size())));
    return int(values_.size() - 1);
}

int VcdWriter::AddValue(const QString &scope, const QStringList &bitNames, std::uint32_t initial)
{
    Q_ASSERT(bitNames.size() <= 32);
    const int value = AddValue(scope, bitNames);
    const Value &added = values_.back();
    for (qsizetype i = 0; i < BytesFor(added.bitCount); ++i)
        states_[std::size_t(added.firstByte + i)] = std::uint8_t(initial >> (8 * i));
    return value;
}

int VcdWriter::AddValue(const QString &scope, const QStringList &bitNames, const TCOSData &initial)
{
    Q_ASSERT(bitNames.size() == qsizetype(initial.size()) * 24);
    const int value = AddValue(scope, bitNames);
    auto state = states_.begin() + values_.back().firstByte;
    for (const TCOSGroup &group : initial)
        state = std::copy(group.begin(), group.end(), state);
    return value;
}

void VcdWriter::Begin()
{
    if (begun_)
        return;
    begun_ = true;
    buffer_ += "$date " + QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + " $end\n";
    buffer_ += "$version keldaxctl " KELDAXCTL_VERSION " $end\n";
    buffer_ += "$timescale 1 us $end\n";
    for (qsizetype scope = 0; scope < scopes_.size(); ++scope) {
        buffer_ += "$scope module " + scopes_[scope].toUtf8() + " $end\n";
        for (const Wire &wire : wires_)
            if (wire.scope == scope)
                buffer_ += "$var wire 1 " + wire.code + ' ' + wire.name + " $end\n";
        buffer_ += "$upscope $end\n";
    }
    buffer_ += "$enddefinitions $end\n";
    WriteTime(0);
    buffer_ += "$dumpvars\n";
    for (const Value &value : values_)
        for (qsizetype bit = 0; bit < value.bitCount; ++bit) {
            const std::uint8_t byte = states_[std::size_t(value.firstByte + bit / 8)];
            buffer_ += (byte >> (bit % 8) & 1) ? '1' : '0';
            buffer_ += wires_[std::size_t(value.firstWire + bit)].code;
            buffer_ += '\n';
        }
    buffer_ += "$end\n";
    FlushIfFull();
}

void VcdWriter::Change(std::int64_t microseconds, int value, std::uint32_t bits)
{
    Q_ASSERT(begun_);
    time_ = std::max(time_, microseconds);
    const Value &changed = values_[std::size_t(value)];
    for (qsizetype i = 0; i < BytesFor(changed.bitCount); ++i)
        ChangeByte(changed, i, std::uint8_t(bits >> (8 * i)));
    FlushIfFull();
}

void VcdWriter::Change(std::int64_t microseconds, int value, const TCOSData &data)
{
    Q_ASSERT(begun_);
    time_ = std::max(time_, microseconds);
    const Value &changed = values_[std::size_t(value)];
    const auto groups = std::min(std::size_t(changed.bitCount / 24), data.size());
    for (std::size_t group = 0; group < groups; ++group)
        for (qsizetype port = 0; port < 3; ++port)
            ChangeByte(changed, qsizetype(group) * 3 + port, data[group][std::size_t(port)]);
    FlushIfFull();
}

void VcdWriter::ChangeByte(const Value &value, qsizetype byteIndex, std::uint8_t next)
{
    std::uint8_t &state = states_[std::size_t(value.firstByte + byteIndex)];
    const qsizetype bitsHere = std::min<qsizetype>(8, value.bitCount - 8 * byteIndex);
    const auto mask = std::uint8_t((1u << bitsHere) - 1);
    auto changed = std::uint8_t((state ^ next) & mask);
    if (changed == 0)
        return;
    state ^= changed;
    WriteTime(time_);
    const Wire *wire = &wires_[std::size_t(value.firstWire + 8 * byteIndex)];
    for (; changed != 0; changed &= std::uint8_t(changed - 1)) {
        const int bit = std::countr_zero(changed);
        buffer_ += (next >> bit & 1) ? '1' : '0';
        buffer_ += wire[bit].code;
        buffer_ += '\n';
    }
}

void VcdWriter::WriteTime(std::int64_t microseconds)
{
    if (microseconds == writtenTime_)
        return;
    writtenTime_ = microseconds;
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), microseconds).ptr;
    buffer_ += '#';
    buffer_.append(digits, end - digits);
    buffer_ += '\n';
}

void VcdWriter::Close(std::int64_t microseconds)
{
    Q_ASSERT(!closed_);
    Finish(microseconds);
    if (!writeError_.isEmpty())
        throw CardError(QStringLiteral("cannot write %1: %2").arg(file_.fileName(), writeError_));
}

void VcdWriter::Finish(std::int64_t microseconds)
{
    closed_ = true;
    Begin();
    WriteTime(std::max({microseconds, time_, writtenTime_ + 1}));
    Flush();
    file_.close();
}

void VcdWriter::FlushIfFull()
{
    if (buffer_.size() >= flushSize)
        Flush();
}

void VcdWriter::Flush()
{
    if (writeError_.isEmpty() && file_.write(buffer_) != buffer_.size())
        writeError_ = file_.errorString();
    buffer_.resize(0);  // keeps the allocation
}
