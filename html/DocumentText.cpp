/*
 * Reduces a UTF-8 page to its plain text and title by walking the parsed tree. DocumentText gives
 * ParsePage a callback that first has TitleOf search the tree, then walks it again for the text,
 * with IsHidden cutting off whole subtrees and IsBlock deciding where lines break. Both walks keep
 * their pending elements in a vector, so deep nesting does not grow the call stack. Text is copied
 * into strings inside the callback, and no pointer into the tree is kept after it.
 */
#include "html/DocumentText.h"

#include "html/ParsedPage.h"

#include <vector>

namespace html {
namespace {

bool IsHidden(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE:
    // Keeps a title in the head out of the page's text; TitleOf fetches it separately.
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
        return true;
    default:
        return false;
    }
}

// Elements whose text a browser puts on lines of its own.
bool IsBlock(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_DIV:
    // A line break element goes through the same two checks as a block, and they add a newline
    // only where the text does not already end in one, so two in a row still give a single
    // newline.
    case GUMBO_TAG_BR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_TR:
    // Cells count as blocks too: a row with cells 1 and 2 comes out as two lines, not as 12.
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_HR:
        return true;
    default:
        return false;
    }
}

void AppendText(std::string &out, const GumboNode &node)
{
    out += node.v.text.text;
}

// The text of the first title element, anywhere in the document.
std::string TitleOf(const GumboElement &root)
{
    std::vector<const GumboElement *> pending{&root};
    while (!pending.empty()) {
        const GumboElement *element = pending.back();
        pending.pop_back();
        // The test compares i before lowering it, so two children are visited as 1 and 0, and an
        // element without children is skipped even though i is unsigned.
        for (unsigned int i = element->children.length; i-- > 0;) {
            const auto *child = static_cast<const GumboNode *>(element->children.data[i]);
            // Template nodes have a type of their own, so a title inside one is not found.
            if (child->type != GUMBO_NODE_ELEMENT)
                continue;
            if (child->v.element.tag == GUMBO_TAG_TITLE) {
                std::string title;
                for (unsigned int k = 0; k < child->v.element.children.length; ++k) {
                    const auto *text = static_cast<const GumboNode *>(child->v.element.children.data[k]);
                    if (text->type == GUMBO_NODE_TEXT || text->type == GUMBO_NODE_WHITESPACE)
                        AppendText(title, *text);
                }
                return title;
            }
            pending.push_back(&child->v.element);
        }
    }
    return {};
}

} // namespace

std::string DocumentText(std::string_view utf8Page, std::string &title)
{
    std::string out;
    // Cleared up front so that no earlier value of the caller's string is left if the callback
    // does not run.
    title.clear();
    ParsePage(utf8Page, [&](const GumboElement &root) {
        title = TitleOf(root);
        // Depth first with a stack of its own, as the writer walks.
        struct TOpen {
            const GumboElement *element;
            unsigned int next;
        };
        std::vector<TOpen> open{{&root, 0}};
        while (!open.empty()) {
            TOpen &top = open.back();
            // All children are done, so the element closes. The break added here keeps later
            // inline text off the block's last line: a div holding a, followed by b, gives a and b
            // on separate lines.
            if (top.next == top.element->children.length) {
                if (IsBlock(top.element->tag) && !out.empty() && out.back() != '\n')
                    out += '\n';
                open.pop_back();
                continue;
            }
            // The child index moves on before anything is pushed, because push_back may reallocate
            // the vector and leave top dangling. After the push, top must not be used.
            const auto &node = *static_cast<const GumboNode *>(top.element->children.data[top.next++]);
            // Whitespace nodes are kept, as they may be all that parts two inline words. Comments
            // match neither branch and add nothing.
            if (node.type == GUMBO_NODE_TEXT || node.type == GUMBO_NODE_WHITESPACE || node.type == GUMBO_NODE_CDATA) {
                AppendText(out, node);
            } else if ((node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE) &&
                       !IsHidden(node.v.element.tag)) {
                // Starts the block on a fresh line, so x followed by a paragraph y does not become
                // xy. The check for empty text avoids a leading newline, and nested blocks opening
                // together add just one.
                if (IsBlock(node.v.element.tag) && !out.empty() && out.back() != '\n')
                    out += '\n';
                open.push_back({&node.v.element, 0});
            }
        }
    });
    return out;
}

} // namespace html
