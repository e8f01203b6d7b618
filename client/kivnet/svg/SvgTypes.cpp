/*
 * Copies and frees the heap records of an icon and implements their owners. Deleting an image
 * walks its shapes and frees what each one owns before the shape itself; the owner classes end in
 * the same delete functions. Lists are freed by reading the next link before the current record
 * goes.
 */
#include "SvgTypes.h"

#include <cstring>

namespace kivnet {

char* SvgCopyText(const char* text) noexcept {
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(adt::HeapHookAlloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

void SvgFreeText(char* text) noexcept {
    // Most of the parser's 128 states hold no text: no call to the host for them.
    if (!text) return;
    // The heap's free checks the guard: a damaged text is reported and not given back.
    adt::HeapHookFree(text);
}

void SvgDeletePaths(SvgPath* path) noexcept {
    while (path) {
        SvgPath* next = path->next;
        adt::HeapHookFree(path->pts);
        adt::HeapHookFree(path);
        path = next;
    }
}

namespace {

// The paint is a union, so its type decides whether it holds a pointer; a colour word must never
// reach the heap's free.
void DeletePaint(SvgPaint& paint) noexcept {
    if (paint.type == kSvgPaintLinearGradient || paint.type == kSvgPaintRadialGradient) {
        adt::HeapHookFree(paint.gradient);
    }
}

}  // namespace

void SvgDeleteImage(SvgImage* image) noexcept {
    if (!image) return;
    SvgShape* shape = image->shapes;
    while (shape) {
        SvgShape* next = shape->next;
        SvgDeletePaths(shape->paths);
        DeletePaint(shape->fill);
        DeletePaint(shape->stroke);
        SvgFreeText(shape->stateColor);
        SvgFreeText(shape->hoverStateColor);
        SvgFreeText(shape->pushStateColor);
        SvgFreeText(shape->focusStateColor);
        adt::HeapHookFree(shape);
        shape = next;
    }
    adt::HeapHookFree(image);
}

// The active edges go with their pages, so the free list is not walked. The bitmap is not freed
// here.
void SvgDeleteRasterizer(SvgRasterizer* r) noexcept {
    if (!r) return;
    SvgMemPage* page = r->pages;
    while (page) {
        SvgMemPage* next = page->next;
        adt::HeapHookFree(page);
        page = next;
    }
    adt::HeapHookFree(r->edges);
    adt::HeapHookFree(r->points);
    adt::HeapHookFree(r->points2);
    adt::HeapHookFree(r->scanline);
    adt::HeapHookFree(r);
}

void SvgRasterizerPtr::Reset(SvgRasterizer* r) noexcept {
    SvgRasterizer* old = r_;
    r_ = r;
    SvgDeleteRasterizer(old);
}

// The image belongs to this call from the start: it ends up in the cell or is deleted, so the
// caller must not free it after a false result. The image held before is gone in both cases.
bool SvgImagePtr::Assign(SvgImage* image) noexcept {
    Reset();
    auto** cell = static_cast<SvgImage**>(adt::HeapHookAlloc(sizeof(SvgImage*)));
    if (!cell) {
        SvgDeleteImage(image);
        return false;
    }
    *cell = image;
    cell_ = cell;
    return true;
}

void SvgImagePtr::Reset() noexcept {
    SvgImage** cell = cell_;
    cell_ = nullptr;
    if (!cell) return;
    SvgImage* image = *cell;
    *cell = nullptr;
    SvgDeleteImage(image);
    adt::HeapHookFree(cell);
}

void SvgImageOwner::Reset(SvgImage* image) noexcept {
    SvgImage* old = image_;
    image_ = image;
    SvgDeleteImage(old);
}

}  // namespace kivnet
