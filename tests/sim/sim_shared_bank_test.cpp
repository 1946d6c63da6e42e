// One bank for several programs: registers, waits, aborts and generated
// changes across processes, the command that drives the bank from outside,
// and programs killed in the middle of a call.
#include "driver/keldax.h"
#include "sim/bank/bank_memory.h"
#include "sim/keldax_sim.h"
#include "sim_programs.h"
#include "sim_test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <future>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace simtest;

namespace {

// How soon the bank must answer after a program was killed in a call: it
// takes microseconds; a second leaves room for a loaded machine.
constexpr auto AnswerAfterKill = std::chrono::seconds(1);

// Whether `call` returns within AnswerAfterKill. A call that never returns
// is left blocked on its own thread, so the test fails with its message.
template <typename Call>
bool AnswersInTime(Call call)
{
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    std::thread([call, answered] {
        call();
        answered->set_value();
    }).detach();
    return done.wait_for(AnswerAfterKill) == std::future_status::ready;
}

}  // namespace

class SimSharedBankTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(SetFreshDefaultBank()); }
    void cleanup() { KSimSetBank(""); }

    void registersKeepWhatAnotherProgramWrote()
    {
        QCOMPARE(RunProbe({"write", "0", "4", "a5"}).exitCode, 0);
        QCOMPARE(RunProbe({"read", "0", "4"}).out, QStringLiteral("A5"));
        QCOMPARE(RelInPortB(0, 4), 0xA5);
        RelOutPortB(1, 0, 0x3C);
        QCOMPARE(RunProbe({"read", "1", "0"}).out, QStringLiteral("3C"));
    }

    void registersOutliveTheProgramThatWrote()
    {
        // No program holds this bank between the two: it lingers.
        const QStringList ownBank{"KELDAX_SIM_BANK_NAME=test-linger-" + QUuid::createUuid().toString(QUuid::Id128),
                                  "KELDAX_SIM_BANK_LINGER=30"};
        QCOMPARE(RunProbe({"write", "0", "4", "5a"}, ownBank).exitCode, 0);
        QCOMPARE(RunProbe({"read", "0", "4"}, ownBank).out, QStringLiteral("5A"));
    }

    void waitWokenByOneProgramAbortedByAnother()
    {
        ChildProgram waiter(ProbePath(), {"wait", "0", "2"});
        QVERIFY(waiter.WaitForLine("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        // The second-wait rule holds across programs.
        std::uint8_t data[6] = {};
        errno = 0;
        QCOMPARE(COSWaitForIRQ(0, 2, data), 0);
        QCOMPARE(errno, KELDAX_ERROR_WAIT_PENDING);

        QCOMPARE(RunCommand({"irq", "0", "01", "02", "03", "04", "05", "06"}).exitCode, 0);
        QCOMPARE(waiter.Finish().out, QStringLiteral("ready\n1 0 01 02 03 04 05 06"));

        ChildProgram aborted(ProbePath(), {"wait", "0", "2"});
        QVERIFY(aborted.WaitForLine("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        QCOMPARE(RunProbe({"abort", "0"}).out, QStringLiteral("1"));
        QVERIFY(aborted.Finish().out.startsWith(QStringLiteral("ready\n0 995 ")));
        QCOMPARE(KSimPendingWaits(0), 0);
    }

    // A pid means nothing across PID namespaces: a wait pending in a
    // container is pending for the programs outside it, and their abort
    // ends it.
    void waitInAnotherPidNamespace()
    {
        const QStringList launcher{QStringLiteral("unshare"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                                   QStringLiteral("--mount-proc")};
        if (geteuid() != 0)
            QSKIP("a PID namespace of its own needs root");
        if (RunProgram(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral("true")}).exitCode != 0)
            QSKIP("unshare cannot make a PID namespace here");
        ChildProgram waiter(ProbePath(), {"wait", "0", "2"}, {}, launcher);
        QVERIFY(waiter.WaitForLine("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        std::uint8_t data[6] = {};
        errno = 0;
        QCOMPARE(COSWaitForIRQ(0, 2, data), 0);
        QCOMPARE(errno, KELDAX_ERROR_WAIT_PENDING);
        QCOMPARE(AbortRequest(0), 1);
        QVERIFY(waiter.Finish().out.startsWith(QStringLiteral("ready\n0 995 ")));
        QCOMPARE(KSimPendingWaits(0), 0);
    }

    // Bytes written over a pending wait's record in the file (by a program
    // of the user, a damaged disk): the wait no abort would find ends by
    // itself instead of sleeping for ever.
    void waitRecordWrittenOverEndsTheWait()
    {
        std::vector<char> path(std::size_t(KSimBankFile(nullptr, 0)));
        KSimBankFile(path.data(), std::int32_t(path.size()));
        QFile file(QString::fromLocal8Bit(path.data()));
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 place = qint64(offsetof(ksim::BankMemory, cards));
        const auto card = [&] {
            file.seek(place);
            return file.read(qint64(sizeof(ksim::Card)));
        };
        const QByteArray before = card();
        ChildProgram waiter(ProbePath(), {"wait", "0", "2"});
        QVERIFY(waiter.WaitForLine("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        // What the wait changed in its card's place is its record: put back
        // what was there before.
        const QByteArray during = card();
        QVERIFY(during != before);
        for (qint64 at = 0; at < during.size(); ++at)
            if (during[at] != before[at]) {
                file.seek(place + at);
                file.write(before.mid(at, 1));
            }
        file.flush();
        QVERIFY(waiter.Finish().out.startsWith(QStringLiteral("ready\n0 %1 ").arg(ENODEV)));
    }

    void inputsSetFromOutside()
    {
        QCOMPARE(RunCommand({"set", "1", "c3", "5a"}).exitCode, 0);
        QCOMPARE(RelInPortB(1, 0), 0xC3);
        QCOMPARE(RelInPortB(1, 1), 0x5A);
        // The change raised an interrupt, latched for the next wait.
        WaitThread wait(1, 1);
        const auto outcome = wait.Outcome();
        QVERIFY(outcome);
        QCOMPARE(outcome->result, 1);
        QCOMPARE(outcome->data[0], std::uint8_t(0xC3));
    }

    void generatorRunsAfterTheProgramThatStartedIt()
    {
        QCOMPARE(RunCommand({"rate", "1", "200"}).exitCode, 0);
        QCOMPARE(KSimAutoIRQRate(1), 200);
        WaitThread wait(1, 1);
        const auto outcome = wait.Outcome();
        QVERIFY2(outcome && outcome->result == 1, "no generated interrupt after keldax-sim set the rate and ended");
        QCOMPARE(RunCommand({"stop"}).exitCode, 0);
        QCOMPARE(KSimAutoIRQRate(1), 0);
    }

    void commandShowsTheBank()
    {
        RelOutPortB(0, 1, 0x7E);
        KSimSetAutoIRQ(2, 50);
        const ProgramResult shown = RunCommand({});
        QCOMPARE(shown.exitCode, 0);
        QVERIFY(shown.errLines.isEmpty());
        const QStringList lines = shown.out.split(u'\n');
        QCOMPARE(lines.size(), 6);  // bank, driver, heading, three cards
        QVERIFY(lines[0].contains("keldax-sim." + qEnvironmentVariable("KELDAX_SIM_BANK_NAME") + '.'));
        QVERIFY(lines[3].startsWith(QStringLiteral("0    KX-DIO48S")));
        QVERIFY(lines[3].endsWith(QStringLiteral("00 7E 00 00 00 00")));
        QVERIFY(lines[5].contains(QStringLiteral(" 50 ")));
        KSimSetAutoIRQ(2, 0);
    }

    void commandErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("unknown command") << QStringList{"move"} << 2;
        QTest::newRow("card past the bank") << QStringList{"set", "3", "00"} << 1;
        QTest::newRow("card not a number") << QStringList{"irq", "x"} << 2;
        QTest::newRow("byte not hex") << QStringList{"set", "0", "0x1"} << 2;
        QTest::newRow("set without data") << QStringList{"set", "0"} << 2;
        QTest::newRow("interrupt on a plain card") << QStringList{"irq", "2"} << 1;
        QTest::newRow("storm on a plain card") << QStringList{"rate", "2", "storm"} << 1;
        QTest::newRow("rate too high") << QStringList{"rate", "0", "1000001"} << 2;
    }

    void commandErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const ProgramResult result = RunCommand(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(result.out.isEmpty());
        QCOMPARE(result.errLines.size(), 1);
        QVERIFY(result.errLines[0].startsWith(QStringLiteral("keldax-sim: ")));
    }

    void commandOutputThatCannotBeWritten()
    {
        const ProgramResult result = RunProgram(QStringLiteral("/bin/sh"),
                                                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" >/dev/full"), CommandPath()});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.errLines, QStringList{QStringLiteral("keldax-sim: cannot write standard output: No space left on device")});
    }

    // keldax-sim acts on our simulated bank whichever driver library the
    // programs would load, or says why it does not act; never a loader error.
    void commandDrivesOnlyOurBank_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("acts");
        const QString vendor = QStringLiteral(VENDOR_DRIVER_DIR);
        QTest::newRow("vendor library first in LD_LIBRARY_PATH") << QStringList{"LD_LIBRARY_PATH=" + vendor} << true;
        // Under AddressSanitizer a library preloaded before its runtime is
        // refused unless the link order check is off.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        QTest::newRow("vendor library preloaded")
            << QStringList{"LD_PRELOAD=" + vendor + "/libkeldax.so",
                           "ASAN_OPTIONS=" + asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0"}
            << true;
        QTest::newRow("a replay's bank") << QStringList{"KELDAX_SIM_BANK=replay:/nonexistent.jsonl"} << false;
    }

    void commandDrivesOnlyOurBank()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, acts);
        const ProgramResult result = RunCommand({"set", "1", "c3"}, environment);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(RelInPortB(1, 0), acts ? 0xC3 : 0x00);
        QCOMPARE(result.errLines.size(), acts ? 0 : 1);
        if (!acts)
            QVERIFY(result.errLines[0].startsWith(u"keldax-sim: KELDAX_SIM_BANK replays a recording"));
    }

    // keldax-sim banks: the live banks with their programs, this one's
    // among them.
    void commandListsTheBanks()
    {
        const ProgramResult listed = RunCommand({"banks"});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY(listed.errLines.isEmpty());
        const QString name = qEnvironmentVariable("KELDAX_SIM_BANK_NAME");
        const QString us = u"sim_shared_bank_test %1"_qs.arg(QCoreApplication::applicationPid());
        QStringList ours;
        // A bank of the same name with other cards may linger from an
        // earlier run; ours is the one this program uses.
        for (const QString &line : listed.out.split(u'\n'))
            if (line.startsWith(name + u' ') && line.contains(us))
                ours << line.simplified();
        QCOMPARE(ours.size(), 1);
        QVERIFY2(ours[0].startsWith(name + u" cos2@300:0,cos1@2A0:0,plain@20:0 "_qs), qPrintable(ours[0]));
        QVERIFY2(ours[0].contains(us), qPrintable(ours[0]));
    }

    // The bank keldax-sim acts on has no program while this test uses
    // another: one line names the test's bank and how to reach it.
    void commandSaysWhenTheProgramsUseAnotherBank_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("said");
        QTest::newRow("the programs' bank") << QStringList{} << false;
        QTest::newRow("other cards") << QStringList{"KELDAX_SIM_BANK=cos3@300"} << true;
    }

    void commandSaysWhenTheProgramsUseAnotherBank()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, said);
        const ProgramResult result = RunCommand({"irq", "0", "01"}, environment);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.errLines.size(), said ? 1 : 0);
        if (!said)
            return;
        const QString line = result.errLines[0];
        QVERIFY2(line.startsWith(u"keldax-sim: no program uses the bank this acts on"), qPrintable(line));
        QVERIFY2(line.contains(u" while sim_shared_bank_test %1 uses KELDAX_SIM_BANK_NAME=%2 "
                                   "KELDAX_SIM_BANK=cos2@300:0,cos1@2A0:0,plain@20:0;"_qs
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(qEnvironmentVariable("KELDAX_SIM_BANK_NAME"))),
                 qPrintable(line));
    }

    // Another program's file name is outside text: its controls reach the
    // terminal escaped.
    void commandEscapesAProgramsName()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString named = dir.filePath(QStringLiteral(u"probe\u001b[31m"));
        QVERIFY(QFile::copy(ProbePath(), named));
        QVERIFY(QFile::setPermissions(named, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        ChildProgram waiter(named, {"wait", "0", "2"});
        QVERIFY(waiter.WaitForLine("ready"));
        const ProgramResult listed = RunCommand({"banks"});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(u"probe\\x1B[31m "), qPrintable(listed.out.toUtf8().toPercentEncoding(" \n")));
        QVERIFY(!listed.out.contains(u'\u001b'));
        QCOMPARE(AbortRequest(0), 1);
        QVERIFY(waiter.Finish().out.startsWith(QStringLiteral("ready\n0 995 ")));
    }

    void programKilledInAWait()
    {
        ChildProgram waiter(ProbePath(), {"wait", "0", "2"});
        QVERIFY(waiter.WaitForLine("ready"));
        QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, DeadlineMs);
        waiter.Kill();
        QVERIFY2(AnswersInTime([] { KSimPendingWaits(0); }), "the bank did not answer within a second");
        QVERIFY2(KSimPendingWaits(0) == 0, "the killed program's wait still counts as pending");
        QCOMPARE(AbortRequest(0), 0);
        // The card takes the next wait at once.
        const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
        KSimInjectIRQ(0, bytes, 6);
        std::uint8_t data[6] = {};
        QVERIFY2(AnswersInTime([&data] { COSWaitForIRQ(0, 2, data); }), "a wait did not return within a second");
        QCOMPARE(data[5], std::uint8_t(6));
    }

    // Killed for certain while it holds the bank's lock: the next program to
    // lock it takes it over, and the lock still excludes others afterwards:
    // a program stopped holding it keeps a read waiting until it goes on.
    void programKilledHoldingTheLock()
    {
        RelOutPortB(0, 4, 0x11);
        QVERIFY(!RunProbe({"signal-in-lock", "kill", "0", "4", "22"}).exitedNormally);
        QVERIFY2(AnswersInTime([] { RelInPortB(0, 4); }),
                 "the bank did not answer within a second after a program died holding its lock");
        QCOMPARE(RelInPortB(0, 4), 0x11);  // the killed write never happened

        ChildProgram holder(ProbePath(), {"signal-in-lock", "stop", "0", "4", "33"});
        QVERIFY(holder.WaitUntilStopped());
        std::future<std::int32_t> read = std::async(std::launch::async, [] { return RelInPortB(0, 4); });
        // A working lock holds the read for as long as the holder stays
        // stopped; only a lock that no longer excludes lets it through.
        const bool through = read.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;
        holder.Continue();
        QVERIFY2(!through, "a read went past the lock a stopped program holds");
        QCOMPARE(read.get(), 0x33);
        QCOMPARE(holder.Finish().exitCode, 0);
    }

    void programKilledWritingARegister()
    {
        // Killed at a random moment of a loop that spends much of its time
        // holding the bank mutex; a few times, to be inside it at least once.
        for (int round = 0; round < 5; ++round) {
            ChildProgram writer(ProbePath(), {"writes", "0", "4"});
            QVERIFY(writer.WaitForLine("writing"));
            const int before = RelInPortB(0, 4);
            // The byte wraps hundreds of times a second, so a later look may
            // find `before` again: once seen changed, it has changed.
            bool changed = false;
            QTRY_VERIFY_WITH_TIMEOUT((changed = changed || RelInPortB(0, 4) != before), DeadlineMs);
            writer.Kill();
            QVERIFY2(AnswersInTime([] { RelInPortB(0, 4); }),
                     "the bank did not answer within a second after a program was killed writing");
            QVERIFY2(AnswersInTime([] { RelOutPortB(0, 5, 0x11); }), "a write did not return within a second");
            QCOMPARE(RelInPortB(0, 5), 0x11);
        }
    }
};

QTEST_GUILESS_MAIN(SimSharedBankTest)
#include "sim_shared_bank_test.moc"
