#include "plot/PointBins.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

#include "plot/OnThreads.h"

namespace kestrix {

namespace {

// Threads that bin the points at most, and the points each takes at least.
constexpr std::size_t kMaxThreads = 8;
constexpr std::size_t kPointsPerThread = 65536;

}  // namespace

PointBins::PointBins(std::vector<float> x, std::vector<float> y, QSize size, int cell)
    : x_(std::move(x)), y_(std::move(y)), cell_(std::max(1, cell)) {
    y_.resize(x_.size());
    columns_ = std::max(1, size.width() / cell_ + 1);
    rows_ = std::max(1, size.height() / cell_ + 1);
    const std::size_t n = x_.size();
    const auto cells = std::size_t(columns_) * std::size_t(rows_);
    const std::size_t threads = std::clamp<std::size_t>(
        n / kPointsPerThread, 1,
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxThreads));
    const auto sliceStart = [n, threads](std::size_t k) { return n * k / threads; };
    // A counting sort by cell, each thread counting and then placing its own slice of the
    // points: the points of a cell stay in ascending order. The cells are worked out twice
    // rather than kept: cheaper than writing and reading them again.
    // counts[k * cells + c]: the points of slice k in cell c, then where the next one goes.
    std::vector<int> counts(threads * cells, 0);
    onThreads(threads, [&](std::size_t k) {
        int* count = counts.data() + k * cells;
        for (std::size_t i = sliceStart(k); i < sliceStart(k + 1); ++i) {
            ++count[rowOf(y_[i]) * columns_ + columnOf(x_[i])];
        }
    });
    cellStart_.assign(cells + 1, 0);
    int at = 0;
    for (std::size_t c = 0; c < cells; ++c) {
        cellStart_[c] = at;
        for (std::size_t k = 0; k < threads; ++k) {
            const int count = counts[k * cells + c];
            counts[k * cells + c] = at;
            at += count;
        }
    }
    cellStart_[cells] = at;
    cellPoints_.resize(n);
    onThreads(threads, [&](std::size_t k) {
        int* next = counts.data() + k * cells;
        for (std::size_t i = sliceStart(k); i < sliceStart(k + 1); ++i) {
            const int c = rowOf(y_[i]) * columns_ + columnOf(x_[i]);
            cellPoints_[std::size_t(next[c]++)] = int(i);
        }
    });
}

int PointBins::columnOf(double x) const {
    // Off the area to the left, or no number: the first column; to the right: the last.
    if (!(x >= 0)) {
        return 0;
    }
    if (x >= double(columns_) * cell_) {
        return columns_ - 1;
    }
    return std::min(int(x) / cell_, columns_ - 1);
}

int PointBins::rowOf(double y) const {
    if (!(y >= 0)) {
        return 0;
    }
    if (y >= double(rows_) * cell_) {
        return rows_ - 1;
    }
    return std::min(int(y) / cell_, rows_ - 1);
}

std::vector<int> PointBins::pointsIn(const QRectF& rect) const {
    std::vector<int> inside;
    if (cellStart_.empty()) {
        return inside;
    }
    const double left = rect.left();
    const double right = rect.right();
    const double top = rect.top();
    const double bottom = rect.bottom();
    // A cell inside the edge cells holds the points of [c * cell, (c + 1) * cell) in each
    // direction: one wholly in the rectangle gives all its points untested. The edge cells also
    // hold the points beyond the area, so theirs are always tested.
    const auto whole = [this](int c, int last, double low, double high) {
        return c > 0 && c < last && low <= double(c) * cell_ && double(c + 1) * cell_ <= high;
    };
    for (int row = rowOf(top); row <= rowOf(bottom); ++row) {
        const bool wholeRow = whole(row, rows_ - 1, top, bottom);
        for (int column = columnOf(left); column <= columnOf(right); ++column) {
            const auto c = std::size_t(row * columns_ + column);
            const auto* first = cellPoints_.data() + cellStart_[c];
            const auto* last = cellPoints_.data() + cellStart_[c + 1];
            if (wholeRow && whole(column, columns_ - 1, left, right)) {
                inside.insert(inside.end(), first, last);
                continue;
            }
            for (const auto* p = first; p != last; ++p) {
                const auto i = std::size_t(*p);
                if (x_[i] >= left && x_[i] <= right && y_[i] >= top && y_[i] <= bottom) {
                    inside.push_back(*p);
                }
            }
        }
    }
    // Into ascending order: a few by sorting, many through a bit a point.
    if (inside.size() < x_.size() / 64) {
        std::sort(inside.begin(), inside.end());
        return inside;
    }
    std::vector<std::uint64_t> marks(x_.size() / 64 + 1, 0);
    for (const int p : inside) {
        marks[std::size_t(p) / 64] |= std::uint64_t(1) << (unsigned(p) % 64);
    }
    inside.clear();
    for (std::size_t w = 0; w < marks.size(); ++w) {
        for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
            inside.push_back(int(w * 64 + unsigned(std::countr_zero(bits))));
        }
    }
    return inside;
}

int PointBins::pointAt(QPoint pos, int reach) const {
    if (cellStart_.empty()) {
        return -1;
    }
    int best = -1;
    double bestDistance = reach * reach + 0.5;
    const int cx = pos.x() / cell_;
    const int cy = pos.y() / cell_;
    for (int y = std::max(0, cy - 1); y <= std::min(rows_ - 1, cy + 1); ++y) {
        for (int x = std::max(0, cx - 1); x <= std::min(columns_ - 1, cx + 1); ++x) {
            const auto cell = std::size_t(y * columns_ + x);
            for (int k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                const auto i = std::size_t(cellPoints_[std::size_t(k)]);
                const double dx = x_[i] - pos.x();
                const double dy = y_[i] - pos.y();
                // The later point is drawn over the earlier one, so it wins a tie.
                if (dx * dx + dy * dy <= bestDistance) {
                    bestDistance = dx * dx + dy * dy;
                    best = int(i);
                }
            }
        }
    }
    return best;
}

}  // namespace kestrix
