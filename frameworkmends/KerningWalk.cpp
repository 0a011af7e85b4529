#include "frameworkmends/KerningWalk.h"
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

extern "C"
{
FT_ULong __real_FT_Get_First_Char (FT_Face face, FT_UInt* glyphIndex);
FT_ULong __real_FT_Get_Next_Char (FT_Face face, FT_ULong charCode, FT_UInt* glyphIndex);
FT_ULong __wrap_FT_Get_First_Char (FT_Face face, FT_UInt* glyphIndex);
FT_ULong __wrap_FT_Get_Next_Char (FT_Face face, FT_ULong charCode, FT_UInt* glyphIndex);
}

namespace
{
std::atomic<bool> everyCharacter { false };

using Character = std::pair<FT_ULong, FT_UInt>;   // character code, glyph
using GlyphPair = std::pair<FT_UInt, FT_UInt>;     // left, right

// What a walk needs to know of one font, read when the font is first walked;
// the characters a glyph may be kerned against are worked out when the glyph
// is loaded, once.
struct FontKerning
{
    std::string identity;
    bool readable = false;
    std::vector<GlyphPair> pairs;                          // sorted
    std::vector<std::pair<FT_UInt, FT_ULong>> characters;  // (glyph, code) of right glyphs, sorted
    std::unordered_map<FT_UInt, std::vector<Character>> partners;

    const std::vector<Character>& partnersOf (FT_UInt left)
    {
        auto found = partners.find (left);
        if (found != partners.end())
            return found->second;

        std::vector<Character> list;
        const auto from = std::lower_bound (pairs.begin(), pairs.end(), GlyphPair { left, 0 });
        for (auto p = from; p != pairs.end() && p->first == left; ++p)
        {
            const auto right = p->second;
            for (auto c = std::lower_bound (characters.begin(), characters.end(), std::make_pair (right, FT_ULong { 0 }));
                 c != characters.end() && c->first == right; ++c)
                list.emplace_back (c->second, right);
        }

        // In the order FreeType walks the characters, each once.
        std::sort (list.begin(), list.end());
        list.erase (std::unique (list.begin(), list.end()), list.end());
        return partners.emplace (left, std::move (list)).first->second;
    }
};

unsigned readU16 (const std::vector<FT_Byte>& t, size_t at) { return static_cast<unsigned> (t[at] << 8 | t[at + 1]); }

// The left and right glyphs of every pair with a value other than zero in the
// 'kern' table; false when the table is missing or holds anything but the
// plain pair lists, as its other forms are not read here.
bool readKerningPairs (FT_Face face, std::vector<GlyphPair>& pairs)
{
    if (! FT_IS_SFNT (face))
        return false;

    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return false;

    std::vector<FT_Byte> table (length);
    if (FT_Load_Sfnt_Table (face, TTAG_kern, 0, table.data(), &length) != 0)
        return false;

    if (readU16 (table, 0) != 0)   // only the original table version
        return false;

    const auto subtables = readU16 (table, 2);
    size_t at = 4;

    for (unsigned s = 0; s < subtables; ++s)
    {
        if (at + 14 > length)
            return false;

        const auto subtableLength = readU16 (table, at + 2);
        const auto format = readU16 (table, at + 4) >> 8;
        const auto numPairs = readU16 (table, at + 6);
        const size_t pairsStart = at + 14;

        if (format != 0 || pairsStart + 6 * static_cast<size_t> (numPairs) > length)
            return false;

        for (size_t p = 0; p < numPairs; ++p)
        {
            const auto pair = pairsStart + 6 * p;
            if (readU16 (table, pair + 4) != 0)
                pairs.emplace_back (readU16 (table, pair), readU16 (table, pair + 2));
        }

        // The length field is 16 bits and too small for a large pair list;
        // the pairs themselves say where the subtable ends.
        at = std::max (at + subtableLength, pairsStart + 6 * static_cast<size_t> (numPairs));
    }

    return true;
}

std::string identityOf (FT_Face face)
{
    const auto text = [] (const char* t) { return std::string (t != nullptr ? t : ""); };
    return text (face->family_name) + "\n" + text (face->style_name) + "\n" + std::to_string (face->num_glyphs)
         + "\n" + std::to_string (face->face_index);
}

FontKerning readFontKerning (FT_Face face)
{
    FontKerning result;
    result.identity = identityOf (face);

    if (! readKerningPairs (face, result.pairs))
        return result;

    std::sort (result.pairs.begin(), result.pairs.end());

    // The characters of the font whose glyph is kerned after another one, in
    // one walk of all of them.
    std::vector<bool> kernedAfter (static_cast<size_t> (juce::jmax (0L, face->num_glyphs)));
    for (const auto& pair : result.pairs)
        if (pair.second < kernedAfter.size())
            kernedAfter[pair.second] = true;

    FT_UInt glyph = 0;
    for (auto code = __real_FT_Get_First_Char (face, &glyph); glyph != 0; code = __real_FT_Get_Next_Char (face, code, &glyph))
        if (glyph < kernedAfter.size() && kernedAfter[glyph])
            result.characters.emplace_back (glyph, code);

    std::sort (result.characters.begin(), result.characters.end());
    result.readable = true;
    return result;
}

// The characters the glyph just loaded into the face may be kerned against;
// null when the font's kerning can't be read here. A list stays valid until
// the face's address is found holding another font.
const std::vector<Character>* partnersOfLoadedGlyph (FT_Face face)
{
    static std::mutex mutex;
    static std::map<FT_Face, FontKerning> fonts;

    const std::lock_guard<std::mutex> lock (mutex);
    auto found = fonts.find (face);

    // A face the framework let go of may leave its address to another font.
    if (found != fonts.end() && found->second.identity != identityOf (face))
    {
        fonts.erase (found);
        found = fonts.end();
    }

    if (found == fonts.end())
        found = fonts.emplace (face, readFontKerning (face)).first;

    auto& font = found->second;
    return font.readable ? &font.partnersOf (face->glyph->glyph_index) : nullptr;
}

// The walk in progress on this thread, if it is a short one.
struct Walk
{
    FT_Face face = nullptr;
    const std::vector<Character>* characters = nullptr;
    size_t next = 0;
};

thread_local Walk walk;

FT_ULong visit (FT_UInt* glyphIndex)
{
    if (walk.characters == nullptr || walk.next >= walk.characters->size())
    {
        walk = {};
        *glyphIndex = 0;
        return 0;
    }

    const auto& [code, glyph] = (*walk.characters)[walk.next++];
    *glyphIndex = glyph;
    return code;
}
}

void KerningWalk::visitEveryCharacter (bool shouldVisitEveryCharacter)
{
    everyCharacter = shouldVisitEveryCharacter;
}

// The framework starts its walk right after loading the glyph it is for, so
// the face's glyph slot says which glyph that is.
FT_ULong __wrap_FT_Get_First_Char (FT_Face face, FT_UInt* glyphIndex)
{
    walk = {};

    if (everyCharacter || face == nullptr || face->glyph == nullptr || glyphIndex == nullptr)
        return __real_FT_Get_First_Char (face, glyphIndex);

    const auto* partners = partnersOfLoadedGlyph (face);
    if (partners == nullptr)
        return __real_FT_Get_First_Char (face, glyphIndex);

    walk = { face, partners, 0 };
    return visit (glyphIndex);
}

FT_ULong __wrap_FT_Get_Next_Char (FT_Face face, FT_ULong charCode, FT_UInt* glyphIndex)
{
    if (walk.face == nullptr || walk.face != face || glyphIndex == nullptr || walk.next == 0
        || (*walk.characters)[walk.next - 1].first != charCode)
    {
        walk = {};
        return __real_FT_Get_Next_Char (face, charCode, glyphIndex);
    }

    return visit (glyphIndex);
}
