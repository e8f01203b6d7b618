// Takes the stored controls of a client (desktop) form over into the web form: the client form's
// control stream goes in, the web child records a web container loads come out. Eleven client
// control types have a web counterpart, each with its own item mapping; alignment, font, colour,
// flags, name and description map the same way for all of them; everything else is dropped.
// The input is outside data: a stream that cannot be read, or one whose counts or nesting go
// beyond what a form holds, is the read error and nothing comes out.
#pragma once

#include "rtl/tools/streams/TaggedIO.h"

namespace kiv {

inline constexpr const char* kClientToWebReadError = "Ошибка чтения из входного потока!";
inline constexpr const char* kClientToWebRefusedType =
    "Операция вставки из буфера обмена неприменима для выбранных элементов!";
// Column groups inside grid columns nest at most this deep; client controls inside each other at
// most as deep as a web form may nest.
inline constexpr int kClientGridColumnNesting = 16;

class TClientToWebConverter {
public:
    // The whole client stream converted; the web reader (when given) is handed the web records as
    // its data. A missing client reader or a stream that cannot be read raise the read error, a
    // client type without a web counterpart the refusal; either way the web reader is untouched.
    static void ConvertClientControlTagsToWeb(TTaggedReader* client, TMemoryTaggedReader* web);
    // The controls of reader as web child records into writer; depth counts the enclosing
    // controls.
    static void InsertClientControlFromStream(TTaggedReader& reader, TTaggedWriter& writer, int depth = 0);
};

}  // namespace kiv
