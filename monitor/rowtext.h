#pragma once

#include "monitor/buscapture.h"

#include <QString>
#include <iterator>

// A captured row as the bus monitor shows it and saves it: columns of Polish text.
namespace monitor {

struct RowText {
    QString time;      // as rowTime makes it: without the date in the list, with it in the file
    QString direction; // "wysłane", "odebrane"
    QString address;   // whom a frame is for or from; "—" for bytes that were no frame
    QString meaning;
    QString hex; // "5A 01 01 60 BC", with "… (N bajtów)" after a run kept only in part
};

// The row's texts; `time` is the row's time as the caller shows it (rowTime).
RowText rowText(const CaptureRow& row, QString time = {});

// The bus monitor's columns, in their order: the list's titles, texts and widths, and the saved
// log's header and fields all come from this one table, so a column added here shows everywhere.
struct CaptureColumn {
    const char* title;
    int width; // in the list, in pixels; the last column takes the rest of the list's width
    QString RowText::*text;
};
// clang-format off
inline constexpr CaptureColumn CaptureColumns[] = {
    {"Czas",      90,  &RowText::time},
    {"Kierunek",  70,  &RowText::direction},
    {"Adres",     150, &RowText::address},
    {"Znaczenie", 440, &RowText::meaning},
    {"Bajty",     0,   &RowText::hex},
};
// clang-format on
inline constexpr int CaptureColumnCount = static_cast<int>(std::size(CaptureColumns));

// The place of the column that shows `text`.
constexpr int columnOf(QString RowText::*text) {
    for (int column = 0; column < CaptureColumnCount; ++column)
        if (CaptureColumns[column].text == text)
            return column;
    return -1;
}

// "08:10:50.123", or with the date first "2026-12-17 08:10:50.123".
QString rowTime(qint64 wallMsecs, bool withDate = false);

} // namespace monitor
