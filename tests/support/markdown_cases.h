#pragma once
// Small decoded documents (scripts as in markdown_script.h) and the
// Markdown each must give: one case for each rule of the writer. The
// writer's test checks the text; the CommonMark test renders each with a
// real reader and checks that it reads back as the document.
#include <ostream>
#include <string_view>

namespace kestra::test {

struct MarkdownCase {
  std::string_view name;
  std::string_view script;
  std::string_view markdown;
};

inline void PrintTo(const MarkdownCase& c, std::ostream* os) { *os << c.name; }

inline constexpr MarkdownCase MarkdownCases[] = {
    // Literal text
    {"escapes_inside_a_line", R"(a\b*c_d~e`f[g]h<i>j)", R"(a\\b\*c\_d\~e\`f\[g\]h\<i>j)" "\n"},
    {"escapes_at_a_line_start", "# h\n> q\n- l\n+ p\n| t\n= s\n: d\n1. one\n2) two\n12.5 x",
     "\\# h\n\\> q\n\\- l\n\\+ p\n\\| t\n\\= s\n\\: d\n1\\. one\n2\\) two\n12\\.5 x\n"},
    {"line_start_signs_later_in_a_line_stay", "a # > - + | = : 1. 2) b",
     "a # > - + | = : 1. 2) b\n"},
    {"space_after_digits_ends_a_line_start", "1 12. x\n3 ^B4.^B y", "1 12. x\n3 **4.** y\n"},
    {"underlines_and_rules_stay_text", "Title\n===\n---\n***\n- - -", "Title\n\\===\n\\---\n\\*\\*\\*\n\\- - -\n"},
    {"table_rows_stay_text", "a | b\n:-- | --", "a | b\n\\:-- | --\n"},
    {"ampersand_only_before_a_reference", "AT&T &c. &amp; &#38; &#x26; R&D;",
     "AT&T &c. \\&amp; \\&#38; \\&#x26; R\\&D;\n"},
    // 32 letters or digits may name a reference, 33 not: the same decided
    // when the text comes in pieces and the 32nd is the last in hand.
    {"ampersand_before_the_longest_name", "&#wordwordwordwordwordwordwordword; &abcdefghijklmnopqrstuvwxyz0123456;",
     "\\&#wordwordwordwordwordwordwordword; &abcdefghijklmnopqrstuvwxyz0123456;\n"},
    {"image_and_link_syntax_stays_text", "![x](y) [^1] <http://a.b>",
     "!\\[x\\](y) \\[^1\\] \\<http://a.b>\n"},
    {"leading_spaces_dropped", "    code\n\t\tx\n  - item", "code\nx\n\\- item\n"},
    {"no_trailing_spaces", "a   \nb\t\n^Bc ^B  ", "a\nb\n**c**\n"},
    {"spaces_inside_a_line_stay", "one  two\tthree", "one  two\tthree\n"},
    {"paragraphs_as_the_document_has_them", "\none\ntwo\n\n\nthree\n   \nfour\n\n\n",
     "\none\ntwo\n\n\nthree\n\nfour\n"},
    {"empty_document", "", ""},
    // Marks
    {"each_mark", "^Bb^B ^Yi^Y ^Su^S ^Xx^X ^Tt^T ^Vv^V ^Dd^D",
     "**b** *i* _u_ ~~x~~ <sup>t</sup> <sub>v</sub> **d**\n"},
    {"bold_and_double_strike_are_one_mark", "^B^Dboth^B^D, ^Bb^Dd^Bx^D.", "**both**, **bdx**.\n"},
    {"marks_outside_spaces", "a^B bold ^Bb and^Y  ^Y c", "a **bold** b and   c\n"},
    {"pairs_round_nothing_vanish", "a^B^Bb ^Y^Y^S\n^S\nc", "ab\n\nc\n"},
    {"crossing_toggles_nest", "^Sunder ^Bboth^S bold^B", "_under **both**_ **bold**\n"},
    {"crossing_toggles_end_together", "^S^Bboth^S^B", "_**both**_\n"},
    {"bold_italic_together", "^B^Yboth^Y^B, ^B^Yboth^B it^Y", "**<em>both</em>**, **<em>both</em>** *it*\n"},
    {"reopened_mark_never_joins_a_run", "^Yit^Y^Bbold^B. ^S^B^Yx^By^S^Y",
     "*it*<strong>bold</strong>. _**<em>x</em>**<em>y</em>_\n"},
    {"mark_off_and_on_round_a_space_stays_on", "^Bone^B ^Btwo^B", "**one two**\n"},
    {"marks_close_at_a_line_end", "^Bone\ntwo^B\n^Yi\n\nj^Y", "**one**\n**two**\n*i*\n\n*j*\n"},
    {"marks_inside_words", "un^Bbold^Bed un^Yit^Yed a^Xb^Xc", "un**bold**ed un*it*ed a~~b~~c\n"},
    {"underline_inside_a_word", "foo^Sbar^Sbaz ^Sall^S", "foo<u>bar</u>baz _all_\n"},
    {"underline_ending_inside_a_word", "^Sunder^Sline", "_under_&#108;ine\n"},
    {"mark_next_to_punctuation", "word^B(note)^B, ^Bend.^Bs, (^Ypar^Y)",
     "word<strong>(note)</strong>, **end.**&#115;, (*par*)\n"},
    {"mark_next_to_a_symbol", "^B(c)^B\xC2\xA9 ^B\xC3\xA9t\xC3\xA9^B",
     "**(c)**&#169; **\xC3\xA9t\xC3\xA9**\n"},
    // Text that ends in punctuation beyond ASCII, taken whole: a mark
    // opening before punctuation after it works as after `(`.
    {"mark_after_punctuation_beyond_ascii", "a\xC2\xAB^B(x)^B \xC2\xBF^B(y)^B",
     "a\xC2\xAB**(x)** \xC2\xBF**(y)**\n"},
    {"mark_next_to_escaped_text", "^B*^B ^Y_x_^Y", "**\\*** *\\_x\\_*\n"},
    {"no_break_space_ends_a_line_start", "\xC2\xA0+ x&x;\n1\xC2\xA0. y", "\xC2\xA0+ x\\&x;\n1\xC2\xA0. y\n"},
    {"mark_at_no_break_space", "a^B\xC2\xA0" "b\xC2\xA0^Bc", "a\xC2\xA0**b**\xC2\xA0" "c\n"},
    {"ordered_list_split_by_a_mark", "1^B.^B x", "1<strong>\\.</strong> x\n"},
    {"superscript_and_subscript", "x^T2^T H^V2^VO", "x<sup>2</sup> H<sub>2</sub>O\n"},
    // Notes
    {"footnote", "text{1} more\n{1:the *note* ^Bbold^B}", "text[^1] more\n\n[^1]: the \\*note\\* **bold**\n"},
    {"footnote_given_where_it_stands", "see{1}{1:  the\nnote }, then{2}{2:- two}",
     "see[^1], then[^2]\n\n[^1]: the note\n[^2]: \\- two\n"},
    {"footnote_reference_at_a_line_start", "{1}: x\n{1:n}", "[^1]\\: x\n\n[^1]: n\n"},
    {"footnote_reference_before_a_bracket", "a{1}(b) {1}: c {1} (d) {1}^B(e)^B{1:n}",
     "a[^1]\\(b) [^1]: c [^1] (d) [^1]**(e)**\n\n[^1]: n\n"},
    {"footnote_marks_stay_in_the_note", "^Ba{1}{1:^Yit}b^B\nc", "**a[^1]b**\nc\n\n[^1]: *it*\n"},
};

}  // namespace kestra::test
