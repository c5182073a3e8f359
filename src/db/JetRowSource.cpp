/*
 * Unpacks each batch into single rows, so sources need only implement readBatches.
 */
#include "db/JetRowSource.h"

#include "db/RowBatch.h"

namespace kestrix {

void JetRowSource::readRows(std::size_t index, const RowHandler& handler) {
    readBatches(index, [&handler](const RowBatch& batch) { batch.eachRow(handler); });
}

}  // namespace kestrix
