// The shared bank's file: owner-only where it is made, what a program finds
// there checked and replaced when it does not fit, another user kept out,
// and nothing left once the bank ends; a file damaged, a directory full or
// a file size limit never end a program. Every case runs programs in a
// runtime directory of its own.
#include "sim_programs.h"
#include "sim_test_support.h"

#include "driver/keldax_limits.h"
#include "sim/bank/bank_memory.h"
#include "sim/keldax_sim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <memory>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

// The uid and gid another user's programs run as.
constexpr uid_t OtherUser = 65534;

QStringList OtherUserLauncher()
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(OtherUser),
            QStringLiteral("--regid=%1").arg(OtherUser), QStringLiteral("--clear-groups")};
}

// Where the fields a damage changes lie in a bank's file.
qint64 CardPlace(int card)
{
    return qint64(offsetof(ksim::BankMemory, cards) + std::size_t(card) * sizeof(ksim::Card));
}

// A damage done to a bank's file, in its bytes.
using Damage = std::function<QByteArray(QByteArray)>;

Damage Put(qint64 at, QByteArray bytes)
{
    return [=](QByteArray file) { return file.replace(at, bytes.size(), bytes); };
}

QByteArray Number(std::int32_t value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof value);
}

QByteArray RandomBytes(qsizetype size)
{
    QRandomGenerator random(32);  // the same bytes every run
    QByteArray bytes(size, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Changes the file in place, as another program of the user would: the
// bank's programs keep their mapping of it.
bool Change(const QString &path, const Damage &damage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = damage(file.readAll());
    return file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size());
}

struct stat StatOf(const QString &path)
{
    struct stat st{};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

}  // namespace

class SimBankFileTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> runtime_;  // one per test function
    QStringList environment_;

    // Runs sim_probe on this test's bank in its runtime directory, lingering
    // `linger` seconds after it.
    ProgramResult Probe(const QStringList &arguments, int linger = 30)
    {
        return RunProbe(arguments, environment_ + QStringList{QStringLiteral("KELDAX_SIM_BANK_LINGER=%1").arg(linger)});
    }

    // The bank's file and its size, as a program on the bank sees them.
    QStringList BankFile(int linger = 30) { return Probe({"file"}, linger).out.split(u'\n'); }

private slots:
    void init()
    {
        runtime_ = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime_->isValid());
        QFile::setPermissions(runtime_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment_ = {"XDG_RUNTIME_DIR=" + runtime_->path(), "KELDAX_SIM_BANK_NAME=filetest"};
    }

    void madeForTheOwnerAlone()
    {
        const QString path = BankFile().first();
        QCOMPARE(QFileInfo(path).absolutePath(), runtime_->path());
        const struct stat st = StatOf(path);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(st.st_uid, geteuid());
    }

    void fallbackDirectory_data()
    {
        QTest::addColumn<bool>("runtimeSet");
        QTest::newRow("XDG_RUNTIME_DIR unset") << false;
        QTest::newRow("XDG_RUNTIME_DIR another user's") << true;
    }

    void fallbackDirectory()
    {
        QFETCH(bool, runtimeSet);
        if (runtimeSet)
            QCOMPARE(chown(QFile::encodeName(runtime_->path()).constData(), OtherUser, OtherUser), 0);
        else
            environment_[0] = QStringLiteral("XDG_RUNTIME_DIR");  // unset
        const QString path = BankFile(0).first();
        const QString directory = QStringLiteral("/tmp/keldax-sim-%1").arg(geteuid());
        QCOMPARE(QFileInfo(path).absolutePath(), directory);
        const struct stat st = StatOf(directory);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, geteuid());
    }

    void unfitFileReplaced_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's") << "other-owner" << "belongs to uid 65534";
        QTest::newRow("open to others") << "mode-0644" << "mode is 0644";
        QTest::newRow("cut short") << "short" << "its size, 100 bytes, is no bank's";
        QTest::newRow("another layout") << "no-mark" << "lacks the mark";
        QTest::newRow("a link") << "link" << "Too many levels of symbolic links";
    }

    void unfitFileReplaced()
    {
        QFETCH(QString, plant);
        QFETCH(QString, reason);
        const QStringList file = BankFile(0);
        const QString path = file.first();
        const qint64 size = file.last().toLongLong();
        QVERIFY(size > 0);
        QVERIFY2(QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, DeadlineMs), "the bank did not end");

        const QString decoy = runtime_->filePath(QStringLiteral("decoy"));
        QFile decoyFile(decoy);
        QVERIFY(decoyFile.open(QIODevice::WriteOnly));
        decoyFile.write(QByteArray(int(size), 'D'));
        decoyFile.close();
        if (plant == QLatin1String("link")) {
            QVERIFY(QFile::link(decoy, path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(plant == QLatin1String("short") ? 100 : int(size), '\0'));
            file.close();
            const QByteArray name = QFile::encodeName(path);
            QCOMPARE(chmod(name.constData(), plant == QLatin1String("mode-0644") ? 0644 : 0600), 0);
            if (plant == QLatin1String("other-owner"))
                QCOMPARE(chown(name.constData(), OtherUser, OtherUser), 0);
        }

        const ProgramResult written = Probe({"write", "0", "4", "a5"});
        QCOMPARE(written.exitCode, 0);
        QCOMPARE(written.errLines.size(), 1);
        QVERIFY2(written.errLines[0].contains(QStringLiteral("cannot be used")) && written.errLines[0].contains(reason),
                 qPrintable(written.errLines[0]));
        QCOMPARE(Probe({"read", "0", "4"}).out, QStringLiteral("A5"));
        const struct stat st = StatOf(path);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(st.st_uid, geteuid());
        QCOMPARE(qint64(st.st_size), size);
        QVERIFY(decoyFile.open(QIODevice::ReadOnly));
        QCOMPARE(decoyFile.readAll(), QByteArray(int(size), 'D'));
    }

    void damagedBankRefused_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<QString>("reason");
        // false: the kernel or the C library ends the programs on it (SIGBUS
        // for a mapped page cut off, an abort for a lock that is not one).
        QTest::addColumn<bool>("programsOnItGoOn");
        const qint64 count = qint64(offsetof(ksim::BankMemory, cardCount));
        const qint64 places = qint64(offsetof(ksim::BankMemory, cardsMade));
        const qint64 mutex = qint64(offsetof(ksim::BankMemory, mutex));
        QTest::newRow("card count 0x7fffffff") << Put(count, Number(0x7fffffff)) << "2147483647 cards in 3 places" << true;
        QTest::newRow("card count -1") << Put(count, Number(-1)) << "-1 cards in 3 places" << true;
        QTest::newRow("card places past the limit") << Put(places, Number(4096)) << "4096 card places" << true;
        QTest::newRow("card places past the file's end")
            << Damage([=](QByteArray file) { return Put(count, Number(256))(Put(places, Number(256))(file)); })
            << "shorter than its 256 card places" << true;
        QTest::newRow("groups 0x40000000") << Put(CardPlace(1), Number(0x40000000)) << "1073741824 COS groups" << true;
        QTest::newRow("a flag that is no bool")
            << Put(qint64(offsetof(ksim::BankMemory, legacyDriverPresent)), QByteArray(1, char(0x25)))
            << "its flags are not flags" << true;
        QTest::newRow("a name without its end")
            << Damage([](QByteArray file) {
                   const qsizetype name = file.indexOf("KX-DIO48S", CardPlace(0));
                   return file.replace(name, ksim::NameCapacity, QByteArray(ksim::NameCapacity, 'A'));
               })
            << "card place 0: its name has no end" << true;
        QTest::newRow("random bytes over the mutex")
            << Put(mutex, RandomBytes(sizeof(pthread_mutex_t))) << "its locks are damaged" << false;
        QTest::newRow("random bytes after the header")
            << Damage([](QByteArray file) { return file.left(CardPlace(0)) + RandomBytes(file.size() - CardPlace(0)); })
            << "card place 0:" << true;
        QTest::newRow("cut short of its cards")
            << Damage([](QByteArray file) { return file.left(CardPlace(1)); }) << "shorter than its 3 card places"
            << false;
    }

    // A bank whose numbers do not hold together, changed while programs
    // use it: a program on it goes on without a fault, the next one
    // refuses it in a line, which its listener hears too, and makes a new one.
    void damagedBankRefused()
    {
        QFETCH(Damage, damage);
        QFETCH(QString, reason);
        QFETCH(bool, programsOnItGoOn);
        QCOMPARE(Probe({"write", "0", "4", "a5"}).exitCode, 0);
        const QString path = BankFile().first();
        const QString go = runtime_->filePath(QStringLiteral("go"));
        ChildProgram using_(ProbePath(), {"cards-when", go}, environment_);
        QVERIFY(using_.WaitForLine(QStringLiteral("ready")));
        QVERIFY(Change(path, damage));
        if (programsOnItGoOn) {
            QVERIFY(QFile(go).open(QIODevice::WriteOnly));
            const ProgramResult used = using_.Finish();
            QCOMPARE(used.exitCode, 0);
            QVERIFY2(used.errLines.isEmpty(), qPrintable(used.errLines.join(u'\n')));
        } else {
            using_.Kill();
        }

        const ProgramResult next = Probe({"listen", "read", "0", "4"});
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.errLines.size(), 1);
        QVERIFY2(next.errLines[0].contains(path + QStringLiteral(" cannot be used (")) &&
                     next.errLines[0].contains(reason) && next.errLines[0].endsWith(u"a new bank replaces it"),
                 qPrintable(next.errLines[0]));
        QCOMPARE(next.out, QStringLiteral("heard ") + next.errLines[0] + QStringLiteral("\n00"));  // a new bank
    }

    void standardStreamClosed_data()
    {
        QTest::addColumn<QString>("closing");
        QTest::addColumn<int>("printedTo");  // where the program's print lands, the lowest free descriptor
        QTest::newRow("standard input") << "<&-" << 0;
        QTest::newRow("standard output") << ">&-" << 1;
        QTest::newRow("standard error") << "2>&-" << 2;
        QTest::newRow("all three") << "<&- >&- 2>&-" << 0;
    }

    // A program started with a standard stream closed prints to it as if
    // it were open: the bank's file must never be there to take the bytes.
    void standardStreamClosed()
    {
        QFETCH(QString, closing);
        QFETCH(int, printedTo);
        QCOMPARE(Probe({"write", "0", "4", "a5"}).exitCode, 0);
        const QStringList launcher{QStringLiteral("sh"), QStringLiteral("-c"), "exec \"$0\" \"$@\" " + closing};
        const ProgramResult told =
            ChildProgram(ProbePath(), {"tell", QString::number(printedTo), "0", "4"},
                         environment_ + QStringList{QStringLiteral("KELDAX_SIM_BANK_LINGER=30")}, launcher)
                .Finish();
        QCOMPARE(told.exitCode, 0);
        const ProgramResult next = Probe({"read", "0", "4"});
        QVERIFY2(next.errLines.isEmpty(), qPrintable(next.errLines.join(u'\n')));
        QCOMPARE(next.out, QStringLiteral("A5"));
    }

    // The largest bank's key is kept whole: every program on it finds it
    // made for its cards.
    void largestBankShared()
    {
        QStringList cards;
        for (int card = 0; card < keldax::MaxCards; ++card)
            cards << QStringLiteral("cos5");
        environment_ << "KELDAX_SIM_BANK=" + cards.join(u',');
        const QString last = QString::number(keldax::MaxCards - 1);
        QCOMPARE(Probe({"write", last, "4", "a5"}).exitCode, 0);
        const ProgramResult read = Probe({"read", last, "4"});
        QVERIFY2(read.errLines.isEmpty(), qPrintable(read.errLines.join(u'\n')));
        QCOMPARE(read.out, QStringLiteral("A5"));
    }

    void refusedInALine_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("launcher");
        QTest::addColumn<QString>("said");
        const QString ownDirectory = QStringLiteral("/tmp/keldax-sim-%1").arg(geteuid());
        QTest::newRow("a name with a space") << QStringList{QStringLiteral("KELDAX_SIM_BANK_NAME=rig 1")} << QStringList()
                                             << "KELDAX_SIM_BANK_NAME=\"rig 1\": a bank name has only letters";
        // In a mount namespace of its own, an empty file in the boot id's place.
        QTest::newRow("the boot id unreadable")
            << QStringList()
            << QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind /dev/null /proc/sys/kernel/random/boot_id && exec \"$0\" \"$@\"")}
            << "cannot read this boot's id from /proc/sys/kernel/random/boot_id: No data available";
        // In a mount namespace of its own, ANOTHERS (made in the test) is
        // seen in the directory's place.
        QTest::newRow("a bank directory another user made")
            << QStringList{QStringLiteral("XDG_RUNTIME_DIR")}
            << QStringList{QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount --bind ANOTHERS %1 && exec \"$0\" \"$@\"").arg(ownDirectory)}
            << ownDirectory + " belongs to uid 65534";
    }

    // A bank that cannot be named or found safely, or that this program
    // cannot tell, is no bank: one line, no cards, and the bank other
    // programs use goes on.
    void refusedInALine()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, launcher);
        QFETCH(QString, said);
        if (launcher.startsWith(QStringLiteral("unshare")) && geteuid() != 0)
            QSKIP("a mount namespace of its own needs root");
        if (!launcher.isEmpty() && launcher.last().contains(QStringLiteral("ANOTHERS"))) {
            const QString anothers = runtime_->filePath(QStringLiteral("anothers"));
            const QByteArray own = QStringLiteral("/tmp/keldax-sim-%1").arg(geteuid()).toLocal8Bit();
            QVERIFY(mkdir(own.constData(), 0700) == 0 || errno == EEXIST);  // as a program on the bank would
            QCOMPARE(mkdir(QFile::encodeName(anothers).constData(), 0700), 0);
            QCOMPARE(chown(QFile::encodeName(anothers).constData(), OtherUser, OtherUser), 0);
            launcher.replaceInStrings(QStringLiteral("ANOTHERS"), anothers);
        }
        QCOMPARE(Probe({"write", "0", "4", "a5"}).exitCode, 0);
        const ProgramResult refused =
            ChildProgram(ProbePath(), {"read", "0", "4"}, environment_ + environment, launcher).Finish();
        QCOMPARE(refused.exitCode, 0);
        QCOMPARE(refused.errLines.size(), 1);
        QVERIFY2(refused.errLines[0].contains(said) && refused.errLines[0].endsWith(u"; no cards"),
                 qPrintable(refused.errLines[0]));
        QCOMPARE(refused.out, QStringLiteral("FF"));  // no card 0
        // keldax-sim has no bank to show either.
        const ProgramResult shown = ChildProgram(CommandPath(), {"show"}, environment_ + environment, launcher).Finish();
        QCOMPARE(shown.exitCode, 1);
        QVERIFY2(shown.errLines.last().startsWith(u"keldax-sim: no shared bank to show"), qPrintable(shown.errLines.join(u'\n')));
        const ProgramResult next = Probe({"read", "0", "4"});
        QVERIFY2(next.errLines.isEmpty(), qPrintable(next.errLines.join(u'\n')));
        QCOMPARE(next.out, QStringLiteral("A5"));
    }

    // What a program killed while it made the bank left is removed by the
    // next program on the bank; a bank being made is left to its maker.
    void halfMadeFileRemoved()
    {
        const QString path = BankFile(0).first();
        QVERIFY2(QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, DeadlineMs), "the bank did not end");
        const auto plant = [](const QString &name) {
            const int fd = open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            return fd >= 0 && write(fd, "half", 4) == 4 ? fd : -1;
        };
        const int killedMaker = plant(path + QStringLiteral(".new.4242.0"));
        QVERIFY(killedMaker >= 0);
        close(killedMaker);
        const QString made = path + QStringLiteral(".new.being-made");
        const int maker = plant(made);
        QVERIFY(maker >= 0);
        QCOMPARE(flock(maker, LOCK_EX), 0);
        QCOMPARE(Probe({"write", "0", "4", "a5"}, 0).exitCode, 0);
        const QDir directory(runtime_->path());
        const QStringList onlyMade{QFileInfo(made).fileName()};
        QVERIFY2(QTest::qWaitFor([&] { return directory.entryList(QDir::NoDotAndDotDot | QDir::AllEntries) == onlyMade; },
                                 DeadlineMs),
                 qPrintable("left: " + directory.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ')));
        close(maker);
    }

    // The bank's file is as large as its cards need, all of it reserved,
    // and grows when more cards are installed.
    void fileSizedForItsCards()
    {
        const auto file = [] {
            std::vector<char> path(std::size_t(KSimBankFile(nullptr, 0)));
            KSimBankFile(path.data(), std::int32_t(path.size()));
            return StatOf(QString::fromLocal8Bit(path.data()));
        };
        QVERIFY(KSimSetBank("cos1@0"));
        const struct stat three = file();  // the default bank's three places stay
        QVERIFY(KSimSetBank("cos1@0,cos2@40,plain@80,plain@C0,plain@100,plain@140"));
        const struct stat six = file();
        QVERIFY(KSimSetBank(""));
        QCOMPARE(qint64(three.st_size), CardPlace(3));
        QCOMPARE(qint64(six.st_size), CardPlace(6));
        QVERIFY(qint64(three.st_blocks) * 512 >= qint64(three.st_size));
        QVERIFY(qint64(six.st_blocks) * 512 >= qint64(six.st_size));
    }

    void noRoomForTheBank_data()
    {
        QTest::addColumn<QString>("limit");  // a file size limit, or a tmpfs this small
        QTest::addColumn<QString>("reason");
        QTest::newRow("a full directory") << "" << "No space left on device";
        QTest::newRow("a file size limit") << "--fsize=8192" << "the file size limit is 8192 bytes";
    }

    // No room for the file is a line and a bank of the program's own, never
    // SIGBUS or SIGXFSZ; nothing is left behind.
    void noRoomForTheBank()
    {
        QFETCH(QString, limit);
        QFETCH(QString, reason);
        const QByteArray directory = QFile::encodeName(runtime_->path());
        if (limit.isEmpty()) {
            if (mount("tmpfs", directory.constData(), "tmpfs", 0, "size=8k,mode=0700") != 0)
                QSKIP("mounting a small tmpfs needs root");
        }
        const QStringList launcher = limit.isEmpty() ? QStringList() : QStringList{"prlimit", limit, "--"};
        const ProgramResult written =
            ChildProgram(ProbePath(), {"write", "0", "4", "a5"}, environment_, launcher).Finish();
        const ProgramResult read = ChildProgram(ProbePath(), {"read", "0", "4"}, environment_, launcher).Finish();
        const QStringList left = QDir(runtime_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        if (limit.isEmpty())
            umount(directory.constData());
        QCOMPARE(written.exitCode, 0);
        QCOMPARE(written.errLines.size(), 1);
        QVERIFY2(written.errLines[0].contains(u": no room for a bank of ") &&
                     written.errLines[0].contains(QStringLiteral(" bytes in ") + runtime_->path() + QStringLiteral(": ") + reason) &&
                     written.errLines[0].endsWith(u"; this program has a bank of its own"),
                 qPrintable(written.errLines[0]));
        QCOMPARE(read.out, QStringLiteral("00"));  // each its own bank
        QCOMPARE(left, QStringList());
    }

    // What is in the bank's place and cannot be removed is left, and said
    // once.
    void directoryInTheBanksPlace()
    {
        const QString path = BankFile(0).first();
        QVERIFY2(QTest::qWaitFor([&] { return !QFileInfo::exists(path); }, DeadlineMs), "the bank did not end");
        QVERIFY(QDir().mkdir(path));
        const ProgramResult written = Probe({"write", "0", "4", "a5"}, 0);
        QCOMPARE(written.exitCode, 0);
        QCOMPARE(written.errLines.size(), 1);
        QVERIFY2(written.errLines[0].contains(path + QStringLiteral(" cannot be used (Is a directory) nor removed (")) &&
                     written.errLines[0].endsWith(u"; this program has a bank of its own"),
                 qPrintable(written.errLines[0]));
        QVERIFY(QFileInfo(path).isDir());
    }

    void anotherUserKeptOut()
    {
        QCOMPARE(Probe({"write", "0", "4", "a5"}).exitCode, 0);
        const QString path = BankFile().first();
        const QStringList asOther = environment_ + QStringList{QStringLiteral("KELDAX_SIM_BANK_LINGER=0")};
        // Its programs get a bank of their own, which neither sees nor
        // changes this one ...
        const ProgramResult read = ChildProgram(ProbePath(), {"read", "0", "4"}, asOther, OtherUserLauncher()).Finish();
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(read.out, QStringLiteral("00"));
        QCOMPARE(ChildProgram(ProbePath(), {"write", "0", "4", "11"}, asOther, OtherUserLauncher()).Finish().exitCode, 0);
        QCOMPARE(Probe({"read", "0", "4"}).out, QStringLiteral("A5"));
        // ... nor can they open its file.
        const ProgramResult opened = ChildProgram(QStringLiteral("cat"), {path}, {}, OtherUserLauncher()).Finish();
        QVERIFY(opened.exitCode != 0);
    }

    // The keeper is a program of its own, named with the bank it keeps, in
    // the root folder, in a session and process group of its own (a signal
    // to its starter's group, a terminal's hang-up, never reach it), holding
    // no file of the program that started it but the bank's, and started
    // without the starter's preloads (a recorder preloaded would hold the
    // recording open, and record the keeper).
    void keeperIsAProgramOfItsOwn()
    {
        Dl_info simulator{};
        QVERIFY(dladdr(reinterpret_cast<void *>(&KSimBankFile), &simulator) && simulator.dli_fname);
        const QString preload = QStringLiteral("LD_PRELOAD=") + QString::fromLocal8Bit(simulator.dli_fname);
        // Under AddressSanitizer a preload comes before its runtime, which
        // it allows when told.
        const QString sanitizer = QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS") +
                                  QStringLiteral(":verify_asan_link_order=0");
        QCOMPARE(RunProbe({"write", "0", "4", "a5"},
                          environment_ + QStringList{"KELDAX_SIM_BANK_LINGER=30", preload, sanitizer})
                     .exitCode,
                 0);  // the bank lingers, kept
        const QString path = BankFile().first();
        const QByteArray commandLine = "keldax-keeper" + QByteArray(1, '\0') + QFile::encodeName(path) + '\0';
        QStringList keepers;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file("/proc/" + pid + "/cmdline");
            if (file.open(QIODevice::ReadOnly) && file.readAll() == commandLine)
                keepers << "/proc/" + pid;
        }
        QCOMPARE(keepers.size(), 1);
        QCOMPARE(QFile::symLinkTarget(keepers.first() + "/cwd"), QStringLiteral("/"));
        QFile stat(keepers.first() + "/stat");
        QVERIFY(stat.open(QIODevice::ReadOnly));
        // After the name: state, parent, process group, session.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).trimmed().split(' ');
        QVERIFY(fields.size() > 3);
        QVERIFY2(fields[2].toInt() != getpgrp(), "in its starter's process group");
        QVERIFY2(fields[3].toInt() != getsid(0), "in its starter's session");
        QFile environment(keepers.first() + "/environ");
        QVERIFY(environment.open(QIODevice::ReadOnly));
        const QList<QByteArray> variables = environment.readAll().split('\0');
        QVERIFY2(std::none_of(variables.begin(), variables.end(),
                              [](const QByteArray &variable) { return variable.startsWith("LD_PRELOAD="); }),
                 "started with the starter's preloads");
        const QStringList allowed{QStringLiteral("/dev/null"), QFileInfo(path).canonicalFilePath()};
        const QDir fds(keepers.first() + "/fd");
        for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds.filePath(fd));
            QVERIFY2(allowed.contains(target), qPrintable(fd + " -> " + target));
        }
    }

    void nothingLeftWhenTheBankEnds()
    {
        QCOMPARE(Probe({"write", "0", "4", "a5"}, 0).exitCode, 0);
        const QDir directory(runtime_->path());
        QVERIFY2(QTest::qWaitFor([&] { return directory.isEmpty(); }, DeadlineMs),
                 qPrintable("left behind: " + directory.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).join(u' ')));
        // The next program starts a fresh bank.
        QCOMPARE(Probe({"read", "0", "4"}, 0).out, QStringLiteral("00"));
    }
};

QTEST_GUILESS_MAIN(SimBankFileTest)
#include "sim_bank_file_test.moc"
