// keldaxctl's --vcd: a Value Change Dump of card bits, one 1-bit wire per
// bit, times in microseconds since the command started. A wire is unknown
// (x) until its value is first read, and a marker wire can pulse for each
// event, so an event that changed no bit still shows. Written through a
// buffer, in whole lines, at most FlushDelay after a change (while the event
// loop runs), each time ending on a time after the last change, so a kill
// or a crash loses at most that much, leaves no half line, and a viewer
// still shows the last change (one at the file's very last time would show
// as none); complete whenever the writer ends: on Close, or in its
// destructor when an error unwinds the command. A file system that fills
// up takes no half line either: the file is cut back to its last whole one. A dump that never got a
// value is not left behind (readers refuse one without wires), and nothing
// that was at the path before is changed for it: an existing file is cut
// to the dump only at its first write, and only a file the writer created
// itself, still the same file, is removed.
#pragma once

#include "cards/card_data.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace kctl {

class VCDWriter {
public:
    static constexpr std::chrono::milliseconds FlushDelay{100};

    // Creates the file or opens the one at the path (a dump, a FIFO with a
    // reader, a device), leaving its contents until the first write. Throws
    // CardError naming the path and the reason when it cannot, so a command
    // opens it before any driver call.
    explicit VCDWriter(const QString &path);
    // Ends an unclosed dump as Close would, at the latest time given (one
    // microsecond after the last change at least), without throwing: the
    // file stays a whole dump when an error unwinds the command.
    ~VCDWriter();
    VCDWriter(const VCDWriter &) = delete;
    VCDWriter &operator=(const VCDWriter &) = delete;

    // A marker's pulse: 1 from the event's microsecond to the next one. Events
    // in the same or the next microsecond make one longer pulse.
    static constexpr std::int64_t MarkWidth = 1;

    // Declares a value of a card's: bit i is the 1-bit wire bitNames[i] in the
    // module `scope` (one per card, e.g. "card0"), in that order, unknown
    // until the value's first Change. For COS data, bit i of group g's port p
    // is wire 24 g + 8 p + i. Only before Begin. Returns the value's number
    // for Change.
    int AddValue(const QString &scope, const QStringList &bitNames);
    // Declares the marker, the 1-bit wire `name` in `scope`, after the values
    // declared so far: 0 from #0, a pulse of MarkWidth at each Mark. One at
    // most, only before Begin.
    void AddMarker(const QString &scope, const QString &name);

    // The $date of the header: when #0 was. Without it, the moment of Begin.
    void SetDate(const QString &text);

    // Writes the header, the values unknown and the marker 0 at #0; nothing
    // can be declared afterwards. Close and the destructor remove the file
    // of a dump nobody began, when it is one the writer created.
    void Begin();

    // The value's bits at `microseconds` since the command started; writes
    // every bit the first time, then only the bits that changed. A time
    // earlier than the latest one is taken as the latest: two threads'
    // clocks read a hair apart must not make the dump go back in time,
    // which viewers refuse.
    void Change(std::int64_t microseconds, int value, std::uint32_t bits);
    void Change(std::int64_t microseconds, int value, const kcards::TCOSData &data);
    // A pulse of the marker at `microseconds`, by the same rule of time.
    void Mark(std::int64_t microseconds);

    // Called once, from the writer's flush, when a write first fails: the
    // command need not run on for a dump that records nothing more.
    void OnWriteFailed(std::function<void()> failed) { failed_ = std::move(failed); }

    // The latest time given or written: where the last change was placed.
    std::int64_t Time() const { return time_; }

    // Marks the end at `microseconds` (at least one after the last change:
    // readers take a change at the very last time as no change), writes the
    // rest out and closes. Throws CardError when a write failed. A dump not
    // begun is removed as the destructor does.
    void Close(std::int64_t microseconds);

private:
    struct Wire {
        // The wire's change line, "0" or "1", its identifier code ('!'..'~'
        // characters) and "\n", copied whole into the buffer for each change.
        std::array<char, 8> line;
        qsizetype lineLength;
        QByteArray name;
        qsizetype scope;
    };
    struct Value {
        qsizetype firstWire;
        qsizetype bitCount;
        qsizetype firstByte;  // in states_
        bool known = false;  // written once: from then on only changes are
    };
    static constexpr std::int64_t NoFall = INT64_MAX;

    qsizetype AddWire(const QString &scope, const QString &name);
    // Makes room for `bits` change lines, the marker's fall and their
    // times, flushing if need be.
    void MakeRoom(qsizetype bits);
    void ChangeByte(const Value &value, qsizetype byteIndex, std::uint8_t next);
    // The marker back to 0 at its fall's time, once that is not after time_.
    void EndMark();
    void WriteWire(qsizetype wire, char state);
    // The buffer written out within FlushDelay, once something is in it.
    void FlushSoon();
    void WriteTime(std::int64_t microseconds);
    // A time one past the last change, when the last line is a change.
    void TimeAfterChanges();
    void Append(QByteArrayView text);
    void Finish(std::int64_t microseconds);
    void Flush();
    // Removes the file of a dump not begun if the writer created it and it
    // is still that file: never a path that was there before.
    void RemoveIfCreated();

    QString path_;
    int fd_ = -1;
    bool created_ = false;  // by this writer: O_EXCL said so
    bool regular_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool written_ = false;  // the first write, before which a file that was there is left as it was
    QTimer flushTimer_;
    bool flushDue_ = false;
    std::vector<char> buffer_;
    qsizetype used_ = 0;
    QString date_;
    int writeError_ = 0;  // the first failed write's errno; later writes are dropped
    std::function<void()> failed_;
    off_t fileSize_ = 0;  // what the dump's writes have put in the file
    bool untimedChange_ = false;  // a change line is the buffer's last
    QStringList scopes_;
    std::vector<Wire> wires_;
    std::vector<Value> values_;
    std::vector<std::uint8_t> states_;  // every value's current bits, eight to a byte
    qsizetype marker_ = -1;  // its wire
    bool markerHigh_ = false;
    std::int64_t markerFall_ = NoFall;  // when a high marker goes back to 0
    std::int64_t time_ = 0;  // the latest time given, never decreasing
    std::int64_t writtenTime_ = -1;  // the latest "#t" in the file
    bool begun_ = false;
    bool closed_ = false;
};

}  // namespace kctl
