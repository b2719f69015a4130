#pragma once

#include "monitor/buscapture.h"

#include <QByteArray>
#include <QString>

// The bus monitor's capture as a text file: UTF-8, tab-separated, a header row, then one row per
// captured row, the oldest first, each time with its date.
namespace monitor {

QByteArray captureText(const BusCapture& capture);

// Writes the capture to `path` atomically: a failure leaves an earlier file there whole. Throws
// FileError ("Nie można zapisać pliku ...") saying why.
void saveCapture(const QString& path, const BusCapture& capture);

} // namespace monitor
