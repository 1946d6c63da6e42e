// keldaxctl on a shared bank with too few descriptors left to open what the
// bank's identity rests on (the boot's id) or the bank's file: that is this
// program's error, said by the driver in one line beside keldaxctl's own,
// with status 1. The live bank, what was written to it and the wait pending
// on it go on.
#include "driver/keldax.h"
#include "sim/keldax_sim.h"
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QTest>

#include <vector>

namespace {

// The bank this test shares with the programs it runs.
QStringList SharedBank()
{
    return {"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME")};
}

QString BankFile()
{
    std::vector<char> path(std::size_t(KSimBankFile(nullptr, 0)));
    KSimBankFile(path.data(), std::int32_t(path.size()));
    return QString::fromLocal8Bit(path.data());
}

}  // namespace

class KeldaxctlDescriptorLimitTest : public QObject {
    Q_OBJECT

private slots:
    void tooFewDescriptorsLeaveTheBank();
};

// How many descriptors keldaxctl takes before the bank's is a matter of the
// libraries it runs on (and of a sanitizer's runtime), so the limit is found
// by raising it one at a time from the standard three until the read works:
// on the way, a limit that leaves no room for the bank's file and one that
// leaves none for the boot's id each come once, in whichever order the
// library opens them.
void KeldaxctlDescriptorLimitTest::tooFewDescriptorsLeaveTheBank()
{
#ifdef KELDAX_SANITIZED
    // The sanitizer's runtime takes descriptors of its own in the middle of
    // the program (UBSan's check of an object's type writes to a pipe it
    // makes), so at the limit it is the runtime that fails, not our code.
    QSKIP("a sanitizer's runtime needs descriptors of its own at any moment");
#endif
    QCOMPARE(RelOutPortB(0, 4, 0xA5), 1);
    KeldaxctlProcess wait({"wait", "0"}, {}, {}, SharedBank());
    QTRY_COMPARE_WITH_TIMEOUT(KSimPendingWaits(0), 1, 5000);
    const QString bankFile = BankFile();
    const QStringList read{"read", "0", "4", "-w", "8"};

    QStringList refusals;
    for (int limit = 3;; ++limit) {
        const QStringList launcher{"prlimit", QStringLiteral("--nofile=%1").arg(limit), "--"};
        const KeldaxctlResult limited = KeldaxctlProcess(read, {}, launcher, SharedBank()).Finish();
        if (limited.exitCode == 0) {
            QCOMPARE(limited.out, QStringList{QStringLiteral("A5")});
            break;
        }
        const QStringList err = limited.err.split(u'\n', Qt::SkipEmptyParts);
        const bool bootId = limited.err.contains(u"cannot read this boot's id");
        const bool bank = limited.err.contains("cannot open " + bankFile + ": Too many open files");
        if (!bootId && !bank)
            continue;  // short of a descriptor before the driver is reached
        refusals << (bootId ? QStringLiteral("boot id") : QStringLiteral("bank file"));
        QCOMPARE(limited.exitCode, 1);
        QCOMPARE(limited.out, QStringList());
        QCOMPARE(err.size(), 2);
        QVERIFY2(err[0].endsWith(u": Too many open files; no cards"), qPrintable(err[0]));
        QCOMPARE(err[1], QStringLiteral("keldaxctl: no cards: the driver reports none"));
        QCOMPARE(KSimPendingWaits(0), 1);
    }
    refusals.sort();
    QCOMPARE(refusals, (QStringList{QStringLiteral("bank file"), QStringLiteral("boot id")}));

    // The bank is the one it was: what was written, and the wait, which
    // ends on an abort as any pending wait does.
    const KeldaxctlResult after = KeldaxctlProcess(read, {}, {}, SharedBank()).Finish();
    QCOMPARE(after.out, QStringList{QStringLiteral("A5")});
    QCOMPARE(BankFile(), bankFile);
    QCOMPARE(AbortRequest(0), 1);
    QCOMPARE(wait.Finish().exitCode, 1);
}

QTEST_GUILESS_MAIN(KeldaxctlDescriptorLimitTest)
#include "keldaxctl_descriptor_limit_test.moc"
