/*
 * Parses a nesting-capped page into a per-thread arena, lends its root to the callback, then notes
 * the arena's size and rewinds it.
 */
#include "html/ParsedPage.h"

#include "html/HtmlDocument.h"
#include "html/NestingCap.h"
#include "html/ParseArena.h"

#include <string>

namespace html {
namespace {
thread_local TParseArena arena;
thread_local std::size_t lastParseMemory = 0;
} // namespace

std::size_t LastParseMemory()
{
    return lastParseMemory;
}

void ForgetParseMemory()
{
    lastParseMemory = 0;
}

// use must not call ParsePage on the same thread: the inner rewind would release the outer tree
// too.
void ParsePage(std::string_view utf8Page, const std::function<void(const GumboElement &root)> &use)
{
    struct TRewind {
        TParseArena &arena;
        ~TRewind()
        {
            // Read before Rewind, which may drop blocks; as a destructor this runs even if use
            // throws.
            lastParseMemory = arena.Reserved();
            arena.Rewind();
        }
    } rewind{arena};

    GumboOptions options = kGumboDefaultOptions;
    options.userdata = &arena;
    options.allocator = [](void *userdata, std::size_t size) {
        return static_cast<TParseArena *>(userdata)->Allocate(size);
    };
    // Freed memory comes back with the rewind, all at once.
    options.deallocator = [](void *, void *) {};
    // Parse errors are never looked at; recording them only costs memory.
    options.max_errors = 0;
    // Lives until use returns, because gumbo's nodes point into the text parsed.
    std::string capped;
    const std::string_view page = CapNesting(utf8Page, capped);
    const GumboOutput *output = gumbo_parse_with_options(&options, page.data(), page.size());
    if (output && output->root && output->root->type == GUMBO_NODE_ELEMENT)
        use(output->root->v.element);
}

} // namespace html
