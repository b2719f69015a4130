// The serial port on Windows, against a far end of the line that is a Linux pseudo-terminal mapped
// as a COM port of the Wine prefix. scripts/windows.sh plays the far end (support/pty_far_end.py),
// names the port in CZAS_FAR_END_PORT and runs conversationWithTheFarEnd against a far end that
// converses and writeNotTakenLosesTheLine against one that stops reading.
#include "bus/errors.h"
#include "bus/frame.h"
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
        QVERIFY2(!farEnd.isEmpty(), "run by scripts/windows.sh, which plays the far end of the line");
    }

    void portsThatCannotBeOpened() {
        Win32SerialLine line;
        QVERIFY(!line.open(QStringLiteral("COM199"), 19200));
        QCOMPARE(line.error(), Win32SerialLine::Error::NoSuchPort);
        QVERIFY2(line.errorString().startsWith(QStringLiteral("nie ma takiego portu (błąd ")),
                 qPrintable(line.errorString()));

        SerialPort port;
        port.setPort(QStringLiteral("COM199"));
        try {
            port.Open();
            QFAIL("no SerialError");
        } catch (const SerialError& e) {
            QCOMPARE(QString::fromUtf8(e.what()).section(QLatin1Char('('), 0, 0),
                     QStringLiteral("Nie można otworzyć portu COM199: nie ma takiego portu "));
        }
    }

    // The far end answers each frame it reads byte-exact; the second answer comes in two pieces
    // 300 ms apart, and each piece is received as it comes. After the third frame the far end
    // hangs up: the line is lost, reported once.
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

        pieces.clear();
        port.WriteStr(bus::buildFrame(0x02, hex("60")));
        QTRY_COMPARE_WITH_TIMEOUT(pieces.join().toHex(' '), hex("5A 02 04 11 30 03 20 C4").toHex(' '), 10000);
        QCOMPARE(pieces.first().toHex(' '), hex("5A 02 04").toHex(' '));

        port.WriteStr(bus::buildFrame(0xFF, QByteArray("130509")));
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
        QVERIFY2(lost.first().first().toString().startsWith(
                     QStringLiteral("Utracono połączenie z portem %1: linia przerwana (błąd ").arg(farEnd)),
                 qPrintable(lost.first().first().toString()));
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

    // A far end that stops reading: a write the port does not take is called off after its bound,
    // and is a lost line, reported once.
    void writeNotTakenLosesTheLine() {
        Win32SerialLine line;
        QSignalSpy lost(&line, &Win32SerialLine::lineLost);
        QVERIFY2(line.open(farEnd, 19200), qPrintable(line.errorString()));
        QVERIFY(line.write(bus::buildFrame(0x01, hex("60")), 1000));
        QElapsedTimer taken;
        taken.start();
        QVERIFY(!line.write(QByteArray(65536, '\x55'), 300));
        QVERIFY2(taken.elapsed() < 5000, qPrintable(QStringLiteral("%1 ms").arg(taken.elapsed())));
        QCOMPARE(line.error(), Win32SerialLine::Error::Stalled);
        QCOMPARE(line.errorString(), QStringLiteral("port nie przyjął danych w ciągu 300 ms"));
        QCOMPARE(lost.count(), 1);
        QVERIFY(!line.isOpen());
        QVERIFY(!line.write(QByteArray("x"), 300));
        QCOMPARE(lost.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TstWin32SerialLine)
#include "tst_win32serialline.moc"
