/*
 * Keeps, in shown_, copies of the capture's rows that pass the filter, and changes them only when
 * refresh runs. dropForgotten removes from the front the rows the capture no longer keeps. takeNew
 * then appends the passing rows from serial seenUpTo_ on. setPaused copies the capture's rows into
 * held_, so a filter chosen while paused rebuilds from that copy. data formats a row once, and
 * textOf then serves its other columns from the cache.
 */
#include "monitor/capturemodel.h"

namespace monitor {

bool CaptureFilter::shows(const CaptureRow& row) const {
    // Sent-only keeps just Sent rows; received-only keeps every other kind, junk and
    // acknowledgements included.
    if (direction == SentOnly && row.kind != CaptureRow::Sent)
        return false;
    if (direction == ReceivedOnly && row.kind == CaptureRow::Sent)
        return false;
    if (hidePolls && row.pollTraffic)
        return false;
    // Rows with clock 0 that are not for every clock, such as junk or undecoded frames, show only
    // under clock 0.
    return clock == 0 || row.clock == clock || row.everyClock;
}

CaptureModel::CaptureModel(const BusCapture& capture, QObject* parent)
    : QAbstractTableModel(parent), capture_(capture) {}

void CaptureModel::refresh() {
    if (paused_)
        return;
    // Dropping comes first, so takeNew starts from the capture's current first serial.
    dropForgotten();
    takeNew();
}

void CaptureModel::dropForgotten() {
    int forgotten = 0;
    // shown_ is ordered by serial, so the forgotten rows are a prefix. Example: firstSerial 100
    // and shown serials 97, 99, 104 give forgotten = 2.
    while (forgotten < static_cast<int>(shown_.size()) &&
           shown_[static_cast<size_t>(forgotten)].serial < capture_.firstSerial())
        ++forgotten;
    if (forgotten == 0)
        return;
    beginRemoveRows({}, 0, forgotten - 1);
    shown_.erase(shown_.begin(), shown_.begin() + forgotten);
    endRemoveRows();
}

void CaptureModel::takeNew() {
    const auto& rows = capture_.rows();
    // Rows may have been dropped before they were looked at. Example: seenUpTo_ 90 and firstSerial
    // 100 start at index 0.
    const qint64 from = std::max(seenUpTo_, capture_.firstSerial());
    std::vector<const CaptureRow*> added;
    for (auto it = rows.begin() + (from - capture_.firstSerial()); it != rows.end(); ++it)
        if (filter_.shows(*it))
            added.push_back(&*it);
    // Advanced even when nothing passed, so rows the filter refused are not looked at again.
    seenUpTo_ = capture_.endSerial();
    if (added.empty())
        return;
    const int first = static_cast<int>(shown_.size());
    beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
    for (const CaptureRow* row : added)
        shown_.push_back(*row);
    endInsertRows();
}

void CaptureModel::setPaused(bool paused) {
    // Repeating the same state does nothing, so held_ is not taken again.
    if (paused == paused_)
        return;
    if (paused) {
        // Runs while paused_ is still false, so it takes in every row up to the pause.
        refresh();
        held_.assign(capture_.rows().begin(), capture_.rows().end());
    } else {
        held_.clear();
        // Gives back the memory of up to a whole capture's rows.
        held_.shrink_to_fit();
    }
    paused_ = paused;
}

void CaptureModel::setFilter(const CaptureFilter& filter) {
    beginResetModel();
    filter_ = filter;
    shown_.clear();
    // Paused, the list stays at the pause: the rows that came since wait for the pause to end.
    for (const CaptureRow& row : paused_ ? held_ : capture_.rows())
        if (filter_.shows(row))
            shown_.push_back(row);
    // While paused, seenUpTo_ stays at the pause, so resuming takes in the rows since then under
    // the new filter.
    if (!paused_)
        seenUpTo_ = capture_.endSerial();
    endResetModel();
}

int CaptureModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int CaptureModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : CaptureColumnCount;
}

QVariant CaptureModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return textOf(row(index.row())).*CaptureColumns[index.column()].text;
}

const RowText& CaptureModel::textOf(const CaptureRow& row) const {
    // The cache is keyed by serial; the initial −1 matches no row.
    if (textSerial_ != row.serial) {
        text_ = rowText(row, rowTime(capture_.wallMsecs(row.nanos)));
        textSerial_ = row.serial;
    }
    return text_;
}

QVariant CaptureModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= CaptureColumnCount)
        return {};
    return QString::fromUtf8(CaptureColumns[section].title);
}

} // namespace monitor
