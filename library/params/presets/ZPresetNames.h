#pragma once
// Random two-word preset names from the word lists "WORDLIST1.txt" and "WORDLIST2.txt" in the user data folder
// (8-bit text, one word per line; the system never writes them), and the authors report of a preset folder. GUI
// thread.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstdint>

// One word of list n (1 or 2): the line after the one holding a random byte, trimmed. Throws the file's error for a
// missing list, "The word list \"{0}\" is empty." for an empty one and "Could not load a line from stream." when the
// byte falls into the last line.
ZString LoadWordList(int32_t n);
// A word of list 1, a space and a word of list 2 (list 2 drawn first), lower case with the first letter raised.
ZString MakeRandomPresetName();

// "Total: {0}\nUndefined: {1}\n", a line feed, then one "author: count" line per author (sorted, case and accents
// aside), the author being the text after the first "Author: " of a preset's "info" up to the line's end. Counts
// every preset in folder and below it.
ZString BuildPresetAuthorsReport(ZXMLNode& folder);
