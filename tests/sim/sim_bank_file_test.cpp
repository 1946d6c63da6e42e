// The shared bank's file: owner-only where it is made, what a program finds
// there checked and replaced when it does not fit, another user kept out,
// and nothing left once the bank ends. Every case runs programs in a runtime
// directory of its own.
#include "sim_programs.h"
#include "sim_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
        QTest::newRow("cut short") << "short" << "size is 100 bytes";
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
