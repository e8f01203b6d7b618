// The control sums of a table computed straight from kva's database file, with SQLite and
// OpenSSL and nothing of kva: the twin that kva's digests are checked and measured against.
#pragma once

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kva::test {

// MD5 fed as the rows come, as 32 lower-case hex digits at the end.
class Md5 {
public:
    Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~Md5() { EVP_MD_CTX_free(ctx_); }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void Add(const std::string& bytes) { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
    std::string Hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_, out, &n);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string text;
        for (unsigned int i = 0; i < n; ++i) text += {kHex[out[i] >> 4], kHex[out[i] & 15]};
        return text;
    }

private:
    EVP_MD_CTX* ctx_;
};

// The canonical form of a value: 0 NULL; 1 integer, 2 real (8 bytes little-endian); 3 text, 4 blob
// (u32 length, bytes); 5 the length of a blob file whose content is not stored.
inline std::string Canonical(sqlite3_stmt* s, int column, int lengthColumn) {
    const int type = column < 0 ? SQLITE_NULL : sqlite3_column_type(s, column);
    std::string out;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT ||
        (type == SQLITE_NULL && lengthColumn >= 0 && sqlite3_column_type(s, lengthColumn) != SQLITE_NULL)) {
        const int64_t i = sqlite3_column_int64(s, type == SQLITE_NULL ? lengthColumn : column);
        const double d = sqlite3_column_double(s, column);
        out += type == SQLITE_INTEGER ? '\1' : type == SQLITE_FLOAT ? '\2' : '\5';
        out.append(type == SQLITE_FLOAT ? reinterpret_cast<const char*>(&d) : reinterpret_cast<const char*>(&i), 8);
    } else if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
        const auto n = static_cast<uint32_t>(sqlite3_column_bytes(s, column));
        out += type == SQLITE_TEXT ? '\3' : '\4';
        out.append(reinterpret_cast<const char*>(&n), 4);
        out.append(static_cast<const char*>(sqlite3_column_blob(s, column)), n);
    } else {
        out += '\0';
    }
    return out;
}

struct Sums {
    std::string table;
    std::vector<std::pair<int32_t, std::string>> fields;  // id, digest
    int64_t rows = 0;
};

// The digests of a table from its rows table: fields without a column of their own are NULL.
inline Sums DigestRows(sqlite3* db, double node, const std::vector<int32_t>& fields) {
    Sums sums;
    const std::string table = "rows_" + std::to_string(static_cast<int64_t>(node));
    std::set<std::string> columns;
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &info, nullptr);
    while (sqlite3_step(info) == SQLITE_ROW)
        columns.insert(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
    sqlite3_finalize(info);
    std::string select = "SELECT \"ID\"";
    std::vector<std::pair<int, int>> at;
    int next = 1;
    for (int32_t f : fields) {
        std::pair<int, int> p{-1, -1};
        if (columns.count("f" + std::to_string(f))) {
            select += ", f" + std::to_string(f);
            p.first = next++;
            if (columns.count("l" + std::to_string(f))) {
                select += ", l" + std::to_string(f);
                p.second = next++;
            }
        }
        at.push_back(p);
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (select + " FROM \"" + table + "\" ORDER BY \"ID\"").c_str(), -1, &s, nullptr);
    Md5 whole;
    std::vector<Md5> perField(fields.size());
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++sums.rows;
        whole.Add(Canonical(s, 0, -1));
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string v = Canonical(s, at[i].first, at[i].second);
            perField[i].Add(v);
            whole.Add(v);
        }
    }
    sqlite3_finalize(s);
    sums.table = whole.Hex();
    for (size_t i = 0; i < fields.size(); ++i) sums.fields.emplace_back(fields[i], perField[i].Hex());
    return sums;
}

inline Sums FromDatabase(const std::string& path, double node, const std::vector<int32_t>& fields) {
    sqlite3* db = nullptr;
    Sums sums;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sums = DigestRows(db, node, fields);
    sqlite3_close(db);
    return sums;
}

}  // namespace kva::test
