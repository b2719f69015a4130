#pragma once

#include "monitor/buscapture.h"

#include <QString>

// A captured row as the bus monitor shows it and saves it: columns of Polish text.
namespace monitor {

struct RowText {
    QString direction; // "wysłane", "odebrane"
    QString address;   // whom a frame is for or from; "—" for bytes that were no frame
    QString meaning;
    QString hex; // "5A 01 01 60 BC", with "… (N bajtów)" after a run kept only in part
};

RowText rowText(const CaptureRow& row);

// "08:10:50.123", or with the date first "2026-12-17 08:10:50.123".
QString rowTime(qint64 wallMsecs, bool withDate = false);

} // namespace monitor
