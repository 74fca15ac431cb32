// duv import's CSV reader on arbitrary bytes. What it reads must come back
// the same when written as duv export writes it, with the spreadsheet guard
// on every field and the guard taken off again on the way in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::vector<std::string>> records;
    std::size_t bad = 0;
    if (!read_csv(text, records, bad)) {
        if (bad == 0)
            std::abort();  // a refusal names its record
        return 0;
    }
    std::string written;
    for (const auto& record : records) {
        for (std::size_t k = 0; k < record.size(); ++k) {
            written += k ? "," : "";
            append_csv_field(written, guarded_cell(record[k]));
        }
        written += "\r\n";
    }
    std::vector<std::vector<std::string>> again;
    if (!read_csv(written, again, bad) || again.size() != records.size())
        std::abort();
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (again[r].size() != records[r].size())
            std::abort();
        for (std::size_t k = 0; k < records[r].size(); ++k)
            if (unguarded_cell(again[r][k]) != records[r][k])
                std::abort();
    }
    return 0;
}
