#pragma once

// Text on Linux comes from the framework's FreeType typeface, which, for every
// glyph it loads, walks every character of the font (thousands in a font such
// as DejaVu Sans), asks FreeType for the kerning of the new glyph before each,
// and keeps the pairs that are not zero. Those walks were nearly all of the
// work before the main window's first paint.
//
// The program wraps the two FreeType calls that make the walk (the linker's
// --wrap, see frameworkmends/CMakeLists.txt), so that the walk visits only the
// characters that the font's kerning table pairs with the glyph just loaded,
// in the same order. The framework still asks FreeType for the kerning of each
// character it visits, so it keeps exactly the pairs it kept before: what is
// drawn does not change. A font whose kerning table this can't read whole is
// walked character by character as before.
namespace KerningWalk
{
    // True makes every walk visit every character again (for comparing).
    void visitEveryCharacter (bool shouldVisitEveryCharacter);
}
