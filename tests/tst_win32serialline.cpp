// The serial port on Windows, against a far end of the line that is a Linux pseudo-terminal mapped
// as a COM port of the Wine prefix. A CTest fixture plays the far end (support/pty_far_end.py),
// the port's name comes in CZAS_FAR_END_PORT, and each test function that needs a far end runs
// against one that behaves as the function says (tests/CMakeLists.txt).
#include "bus/frame.h"
#include "link/portproblem.h"
#include "link/serialport.h"
#include "link/win32serialline.h"
#include "support/hex.h"

#include <QElapsedTimer>
#include <QtTest>

class TstWin32SerialLine : public QObject {
    Q_OBJECT
    QString farEnd;

private slots:
    void initTestCase() {
        farEnd = qEnvironmentVariable("CZAS_FAR_END_PORT");
        QVERIFY2(!farEnd.isEmpty(), "run by CTest, whose fixture plays the far end of the line");
    }

    void portsThatCannotBeOpened() {
        Win32SerialLine line;
        QVERIFY(!line.open(QStringLiteral("COM199")));
        QCOMPARE(line.problem(), PortProblem::Missing);
        QCOMPARE(line.systemError(), quint32(2)); // ERROR_FILE_NOT_FOUND

        SerialPort port;
        port.setPort(QStringLiteral("COM199"));
        try {
            port.Open();
            QFAIL("no SerialError");
        } catch (const SerialError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     openFailureMessage(QStringLiteral("COM199"), {PortProblem::Missing, {}, {}}));
        }
    }

    // The far end answers each frame it reads byte-exact; an answer sent in one go is received in
    // one piece; the second answer comes in two pieces 300 ms apart, and each piece is received as
    // it comes. After the third frame the far end goes as an unplugged adapter does, port name and
    // all: the line is lost, reported once.
    void conversationWithTheFarEnd() {
        SerialPort port;
        QList<QByteArray> pieces;
        connect(&port, &SerialPort::RxChar, this, [&](int count) { pieces << port.ReadStr(count); });
        QSignalSpy lost(&port, &SerialPort::lineLost);
        port.setPort(farEnd);
        port.Open();
        QVERIFY(port.Connected());

        port.WriteStr(bus::buildFrame(0x01, hex("60")));
        QTRY_COMPARE_WITH_TIMEOUT(pieces.join().toHex(' '), hex("5A 01 04 12 34 03 26 CE").toHex(' '), 10000);
        QCOMPARE(pieces.size(), 1);

        pieces.clear();
        port.WriteStr(bus::buildFrame(0x02, hex("60")));
        QTRY_COMPARE_WITH_TIMEOUT(pieces.join().toHex(' '), hex("5A 02 04 11 30 03 20 C4").toHex(' '), 10000);
        QCOMPARE(pieces.first().toHex(' '), hex("5A 02 04").toHex(' '));

        port.WriteStr(bus::buildFrame(0xFF, QByteArray("130509")));
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
        QCOMPARE(lost.first().first().toString(), lineLostMessage(farEnd, PortProblem::Removed));
        QVERIFY(!port.Connected());
        QTest::qWait(500);
        QCOMPARE(lost.count(), 1);
        // Reported once: what comes next is an ordinary closed port.
        try {
            port.WriteStr(hex("00"));
            QFAIL("no SerialError");
        } catch (const LineLostError& e) {
            QFAIL(e.what());
        } catch (const SerialError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Port %1 nie jest otwarty").arg(farEnd));
        }
        QCOMPARE(lost.count(), 1);
    }

    // The far end hangs up while the port stays in the system: the line broke, reported once.
    void hangUpWithThePortStillThere() {
        SerialPort port;
        QSignalSpy lost(&port, &SerialPort::lineLost);
        port.setPort(farEnd);
        port.Open();
        port.WriteStr(bus::buildFrame(0x01, hex("60")));
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
        QCOMPARE(lost.first().first().toString(), lineLostMessage(farEnd, PortProblem::LineBroken));
        QVERIFY(!port.Connected());
    }

    // A far end that stops reading: a write the port does not take is called off after its bound,
    // and is a lost line, reported once, by the write.
    void writeNotTakenLosesTheLine() {
        SerialPort port;
        QSignalSpy lost(&port, &SerialPort::lineLost);
        port.setPort(farEnd);
        port.Open();
        port.WriteStr(bus::buildFrame(0x01, hex("60")));
        QElapsedTimer taken;
        taken.start();
        try {
            port.WriteStr(QByteArray(65536, '\x55'));
            QFAIL("no LineLostError");
        } catch (const LineLostError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), lineLostMessage(farEnd, PortProblem::Stalled));
        }
        QVERIFY2(taken.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(taken.elapsed())));
        QVERIFY(!port.Connected());
        QTest::qWait(300);
        QCOMPARE(lost.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TstWin32SerialLine)
#include "tst_win32serialline.moc"
