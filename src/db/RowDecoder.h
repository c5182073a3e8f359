#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/JetTable.h"

namespace kestrix {

class LongValueReader;

// Where one field of a row lies on its page.
struct FieldSlice {
    int start = 0;
    int size = 0;
    bool isNull = true;  // for a Yes/No column: the value is False
};

// Turns the stored bytes of a table's fields into cells, by Jet type. Pure: the page bytes
// and each field's place on the page go in, cells come out. Memo and OLE values are read
// through the LongValueReader given. Bytes that break the format raise DamagedData.
class RowDecoder {
public:
    // `columns` and `longValues` must outlive the decoder; `jet3` picks the text encoding.
    RowDecoder(const std::vector<JetColumn>& columns, bool jet3, LongValueReader& longValues);

    // Decodes one row: `fields` holds one slice a column, in the columns' order, each within
    // the `pageSize` bytes at `page`. The cells stay valid until the next call.
    const std::vector<JetCell>& decode(const unsigned char* page, int pageSize,
                                       const FieldSlice* fields);

private:
    void decodeField(std::size_t column, const unsigned char* p, int size);
    void decodeCalculated(std::size_t column, const unsigned char* p, int size);
    void decodeCalculatedDecimal(std::size_t column, const unsigned char* p, std::size_t size);
    void decodeText(std::string& out, const unsigned char* data, std::size_t size) const;

    const std::vector<JetColumn>& columns_;
    bool jet3_;
    LongValueReader& longValues_;
    std::vector<JetCell> cells_;
    std::vector<std::string> texts_;  // the bytes each text or blob cell points at
    std::string raw_;                 // a Memo's stored bytes before decoding
};

}  // namespace kestrix
