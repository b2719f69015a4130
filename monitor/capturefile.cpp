/*
 * Builds the capture's file text: a header line of the CaptureColumns titles, then one line per
 * kept row, made by rowText with the row's wall time. Fields are joined by tabs, and saveCapture
 * hands the UTF-8 bytes to writeFileAtomically.
 */
#include "monitor/capturefile.h"

#include "monitor/rowtext.h"
#include "settings/fileaccess.h"

namespace monitor {

QByteArray captureText(const BusCapture& capture) {
    QStringList fields;
    for (const CaptureColumn& column : CaptureColumns)
        fields << QString::fromUtf8(column.title);
    QString text = fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const CaptureRow& row : capture.rows()) {
        const RowText columns = rowText(row, rowTime(capture.wallMsecs(row.nanos), true));
        fields.clear();
        for (const CaptureColumn& column : CaptureColumns)
            fields << columns.*column.text;
        text += fields.join(QLatin1Char('\t'));
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

void saveCapture(const QString& path, const BusCapture& capture) {
    writeFileAtomically(path, captureText(capture));
}

} // namespace monitor
