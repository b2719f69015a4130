#include "monitor/capturefile.h"

#include "monitor/rowtext.h"
#include "settings/fileaccess.h"

namespace monitor {

QByteArray captureText(const BusCapture& capture) {
    QString text = QStringLiteral("Czas\tKierunek\tAdres\tZnaczenie\tBajty\n");
    for (const CaptureRow& row : capture.rows()) {
        const RowText columns = rowText(row);
        text += QStringList{rowTime(capture.wallMsecs(row.nanos), true), columns.direction, columns.address,
                            columns.meaning, columns.hex}
                    .join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

void saveCapture(const QString& path, const BusCapture& capture) {
    writeFileAtomically(path, captureText(capture));
}

} // namespace monitor
