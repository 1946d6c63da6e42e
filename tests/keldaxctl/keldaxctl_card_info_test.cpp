// What the driver says of a card is outside input, for every command: a
// name's control bytes reach the terminal escaped, never raw, and a card the
// driver gave no information on is refused with the reason, never read or
// driven as if it were known.
#include "sim/keldax_sim.h"
#include "tests/keldaxctl/keldaxctl_process.h"

#include <QTest>

#include <algorithm>
#include <cstdint>

namespace {

// The bank this test shares with the programs it runs.
QStringList SharedBank()
{
    return {"KELDAX_SIM_BANK_NAME=" + qEnvironmentVariable("KELDAX_SIM_BANK_NAME")};
}

KeldaxctlResult RunOnSharedBank(const QStringList &arguments)
{
    return KeldaxctlProcess(arguments, {}, {}, SharedBank()).Finish();
}

// The name of card 0 (COS inputs) and 2 (none) while it is alive: ESC ] 0 ;
// retitles a terminal, BEL ends it.
class HostileNames {
public:
    HostileNames()
    {
        for (const std::int32_t card : {0, 2})
            KSimSetCardName(card, "KX\x1B]0;owned\x07-DIO");
    }
    ~HostileNames()
    {
        KSimSetCardName(0, "KX-DIO48S");
        KSimSetCardName(2, "KX-DIO96");
    }
    HostileNames(const HostileNames &) = delete;
    HostileNames &operator=(const HostileNames &) = delete;
};

class FailingQuery {
public:
    FailingQuery() { KSimSetQueryFault(1, 1, -1); }
    ~FailingQuery() { KSimSetQueryFault(1, 0, -1); }
    FailingQuery(const FailingQuery &) = delete;
    FailingQuery &operator=(const FailingQuery &) = delete;
};

bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c != u'\n' && c.category() == QChar::Other_Control; });
}

}  // namespace

class KeldaxctlCardInfoTest : public QObject {
    Q_OBJECT

private slots:
    void nameControlsAreEscaped_data();
    void nameControlsAreEscaped();
    void cardWithoutInformationIsRefused_data();
    void cardWithoutInformationIsRefused();
};

void KeldaxctlCardInfoTest::nameControlsAreEscaped_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("list") << QStringList{"list"};
    QTest::newRow("wait") << QStringList{"wait", "0", "-t", "0.1"};
    QTest::newRow("watch") << QStringList{"watch", "0", "0", "-t", "0.1"};
    QTest::newRow("abort") << QStringList{"abort", "0"};
    QTest::newRow("wait on a card without COS inputs") << QStringList{"wait", "2", "-t", "0.1"};
}

// Whatever the command says of the card, on either stream, shows the name
// with its controls as \xHH.
void KeldaxctlCardInfoTest::nameControlsAreEscaped()
{
    QFETCH(QStringList, arguments);
    const HostileNames names;
    const KeldaxctlResult result = RunOnSharedBank(arguments);
    const QString said = result.out.join(u'\n') + u'\n' + result.err;
    QVERIFY2(said.contains(u"KX\\x1B]0;owned\\x07-DIO"), qPrintable(said.toUtf8().toPercentEncoding(" \n")));
    QVERIFY2(!HasControl(said), qPrintable(said.toUtf8().toPercentEncoding(" \n")));
}

void KeldaxctlCardInfoTest::cardWithoutInformationIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("read") << QStringList{"read", "1", "0"};
    QTest::newRow("read 32 bits") << QStringList{"read", "1", "0", "-w", "32"};
    QTest::newRow("write") << QStringList{"write", "1", "0", "a5"};
    QTest::newRow("watch") << QStringList{"watch", "1", "0", "-t", "0.1"};
    QTest::newRow("pulse") << QStringList{"pulse", "1", "B0", "-t", "0.1"};
    QTest::newRow("wait") << QStringList{"wait", "1", "-t", "0.1"};
}

// As list ends on such a card with status 1, so does every command that
// would act on it, before it acts: nothing on standard output.
void KeldaxctlCardInfoTest::cardWithoutInformationIsRefused()
{
    QFETCH(QStringList, arguments);
    const FailingQuery failing;
    const KeldaxctlResult result = RunOnSharedBank(arguments);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QStringList());
    QCOMPARE(result.err, u"keldaxctl: the driver gave no information on card 1: its query failed\n"_qs);
}

QTEST_GUILESS_MAIN(KeldaxctlCardInfoTest)
#include "keldaxctl_card_info_test.moc"
