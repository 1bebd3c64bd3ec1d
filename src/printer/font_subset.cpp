// The subset is made by HarfBuzz's subsetter (hb-subset.h).  Its library,
// and the libraries it pulls in (HarfBuzz, FreeType, GLib), is loaded only
// when the first document's font is cut down, so that a program that never
// prints a PDF document does not pay for loading them at start-up.  Its
// headers give the types; the calls go through the table of functions found
// in the library when it is loaded.  Every object the subsetter gives is
// owned by a pointer that destroys it, on every way out.
#include "printer/font_subset.h"

#include <dlfcn.h>
#include <hb-subset.h>
#include <hb.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace gs::printer {

namespace {

// This is the library's name as the system's loader finds it (its soname).
constexpr const char* kSubsetLibrary = "libharfbuzz-subset.so.0";

// Holds the HarfBuzz calls the subset takes, found by name in the loaded
// library (the subsetter's own, and HarfBuzz's, which it links).
struct HarfBuzzCalls {
  decltype(&::hb_blob_create_or_fail) blob_create_or_fail = nullptr;
  decltype(&::hb_blob_destroy) blob_destroy = nullptr;
  decltype(&::hb_blob_get_data) blob_get_data = nullptr;
  decltype(&::hb_face_create) face_create = nullptr;
  decltype(&::hb_face_destroy) face_destroy = nullptr;
  decltype(&::hb_face_get_glyph_count) face_get_glyph_count = nullptr;
  decltype(&::hb_face_reference_blob) face_reference_blob = nullptr;
  decltype(&::hb_set_add) set_add = nullptr;
  decltype(&::hb_subset_input_create_or_fail) subset_input_create_or_fail = nullptr;
  decltype(&::hb_subset_input_destroy) subset_input_destroy = nullptr;
  decltype(&::hb_subset_input_unicode_set) subset_input_unicode_set = nullptr;
  decltype(&::hb_subset_input_set) subset_input_set = nullptr;
  decltype(&::hb_subset_input_set_flags) subset_input_set_flags = nullptr;
  decltype(&::hb_subset_or_fail) subset_or_fail = nullptr;
};

// Finds `symbol` in `handle` as the function type of `slot`; false when the
// library lacks it.
template <typename F>
bool find_call(void* handle, const char* symbol, F& slot) {
  void* address = ::dlsym(handle, symbol);
  if (!address) return false;
  slot = reinterpret_cast<F>(address);
  return true;
}

// Gives the calls, with the library loaded at the first use (and kept loaded
// for the rest of the run); nullptr when it cannot be loaded or lacks one of
// them (then it is not looked for again).
const HarfBuzzCalls* harfbuzz() {
  static const HarfBuzzCalls* const calls = []() -> const HarfBuzzCalls* {
    static HarfBuzzCalls c;
    void* handle = ::dlopen(kSubsetLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    const bool found = find_call(handle, "hb_blob_create_or_fail", c.blob_create_or_fail) &&
                       find_call(handle, "hb_blob_destroy", c.blob_destroy) &&
                       find_call(handle, "hb_blob_get_data", c.blob_get_data) &&
                       find_call(handle, "hb_face_create", c.face_create) &&
                       find_call(handle, "hb_face_destroy", c.face_destroy) &&
                       find_call(handle, "hb_face_get_glyph_count", c.face_get_glyph_count) &&
                       find_call(handle, "hb_face_reference_blob", c.face_reference_blob) &&
                       find_call(handle, "hb_set_add", c.set_add) &&
                       find_call(handle, "hb_subset_input_create_or_fail", c.subset_input_create_or_fail) &&
                       find_call(handle, "hb_subset_input_destroy", c.subset_input_destroy) &&
                       find_call(handle, "hb_subset_input_unicode_set", c.subset_input_unicode_set) &&
                       find_call(handle, "hb_subset_input_set", c.subset_input_set) &&
                       find_call(handle, "hb_subset_input_set_flags", c.subset_input_set_flags) &&
                       find_call(handle, "hb_subset_or_fail", c.subset_or_fail);
    return found ? &c : nullptr;
  }();
  return calls;
}

// These destroy the subsetter's objects, through the loaded calls (which are
// there whenever such an object is).
struct BlobDestroy {
  void operator()(hb_blob_t* blob) const { harfbuzz()->blob_destroy(blob); }
};
struct FaceDestroy {
  void operator()(hb_face_t* face) const { harfbuzz()->face_destroy(face); }
};
struct InputDestroy {
  void operator()(hb_subset_input_t* input) const { harfbuzz()->subset_input_destroy(input); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobDestroy>;
using Face = std::unique_ptr<hb_face_t, FaceDestroy>;
using Input = std::unique_ptr<hb_subset_input_t, InputDestroy>;

// These are the tables of text layout, which placed glyphs never use.
constexpr hb_tag_t kLayoutTables[] = {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                                      HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
                                      HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                                      HB_TAG('k', 'e', 'r', 'n')};

}  // namespace

base::Result<std::string> font_subset(std::string_view font, const std::vector<char32_t>& code_points) {
  const auto failure = [](const std::string& what) { return base::Outcome::failure(EINVAL, what); };
  if (font.empty()) return failure("THE FONT FILE IS EMPTY");
  const HarfBuzzCalls* hb = harfbuzz();
  if (hb == nullptr)
    return base::Outcome::failure(ENOENT, std::string("HARFBUZZ LIBRARY NOT FOUND: ") + kSubsetLibrary +
                                              " cannot be loaded; the whole font is embedded");
  // The blob only lends the bytes of `font`, which outlive it.
  Blob blob(hb->blob_create_or_fail(font.data(), static_cast<unsigned>(font.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                    nullptr));
  if (!blob) return failure("THE FONT FILE CANNOT BE READ");
  Face face(hb->face_create(blob.get(), 0));
  if (hb->face_get_glyph_count(face.get()) == 0) return failure("THE FONT FILE HOLDS NO GLYPHS");
  Input input(hb->subset_input_create_or_fail());
  if (!input) return failure("NO MEMORY FOR THE FONT'S SUBSET");
  hb_set_t* unicodes = hb->subset_input_unicode_set(input.get());
  for (const char32_t c : code_points) hb->set_add(unicodes, static_cast<hb_codepoint_t>(c));
  hb_set_t* dropped = hb->subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : kLayoutTables) hb->set_add(dropped, tag);
  hb->subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  Face subset(hb->subset_or_fail(face.get(), input.get()));
  if (!subset) return failure("THE FONT CANNOT BE CUT DOWN TO THE DOCUMENT'S CHARACTERS");
  Blob bytes(hb->face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* data = hb->blob_get_data(bytes.get(), &length);
  if (data == nullptr || length == 0) return failure("THE FONT CANNOT BE CUT DOWN TO THE DOCUMENT'S CHARACTERS");
  return std::string(data, length);
}

std::string subset_tag(std::string_view subset) {
  // The tag is FNV-1a over the bytes, written in base 26.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char b : subset) hash = (hash ^ static_cast<unsigned char>(b)) * 1099511628211ULL;
  std::string tag(6, 'A');
  for (char& letter : tag) {
    letter = static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

}  // namespace gs::printer
