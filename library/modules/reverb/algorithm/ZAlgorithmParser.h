#pragma once
// The algorithm text of a late-reflection generator: processor names with optional parameter lists, repeat
// counts ("3comb", "#comb") and bracketed groups of children ("parallel[comb;comb]"), turned into a node tree.

#include "library/modules/reverb/algorithm/ZAlgorithmNode.h"

#include <memory>

// Nesting of groups and total node count that a text may build; beyond them the text is refused before any
// node is built.
constexpr int32_t kAlgorithmMaxDepth = 64;
constexpr int32_t kAlgorithmMaxNodes = 100000;

// The tree of text (blanks, tabs and line ends removed first), "#" standing for count; null when the text holds no
// item. Any other control character is refused as an incorrect definition from where it stands. Throws ZException with
// the text's error after deleting whatever it built. Set-up thread.
std::unique_ptr<ZAlgorithmNode> ParseAlgorithmText(ZString text, int32_t count);

// Reads items from the front of text, consuming them. With a parent: every item up to the end of the current
// group becomes the parent's child, result null. Without: exactly one item, or null at the end or a "]".
std::unique_ptr<ZAlgorithmNode> ParseAlgorithm(ZString& text, int32_t count, ZAlgorithmNode* parent);

// The node class of a keyword or alias (letter case ignored); null for a name without a class yet; throws the
// "unknown processor" error for a name that is not a keyword.
std::unique_ptr<ZAlgorithmNode> CreateAlgorithmNode(const ZString& name);
