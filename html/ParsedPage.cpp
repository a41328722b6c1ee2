#include "html/ParsedPage.h"

#include "html/HtmlDocument.h"
#include "html/NestingCap.h"
#include "html/ParseArena.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace html {
namespace {

// The arenas kept between pages: one for each page parsed at the same
// time, taken for a parse and given back after it. Not one per thread: a
// thread's own object with a destructor is freed by the Windows runtime
// before its destructor runs, which then frees the blocks a second time.
class TArenaPool {
public:
    std::unique_ptr<TParseArena> Take()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        if (kept_.empty())
            return std::make_unique<TParseArena>();
        std::unique_ptr<TParseArena> arena = std::move(kept_.back());
        kept_.pop_back();
        return arena;
    }

    void GiveBack(std::unique_ptr<TParseArena> arena)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        kept_.push_back(std::move(arena));
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<TParseArena>> kept_;
};

TArenaPool &Arenas()
{
    static TArenaPool pool;
    return pool;
}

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

void ParsePage(std::string_view utf8Page, const std::function<void(const GumboElement &root)> &use)
{
    struct TRewind {
        std::unique_ptr<TParseArena> arena = Arenas().Take();
        ~TRewind()
        {
            lastParseMemory = arena->Reserved();
            arena->Rewind();
            Arenas().GiveBack(std::move(arena));
        }
    } rewind;
    TParseArena &arena = *rewind.arena;

    GumboOptions options = kGumboDefaultOptions;
    options.userdata = &arena;
    options.allocator = [](void *userdata, std::size_t size) {
        return static_cast<TParseArena *>(userdata)->Allocate(size);
    };
    // Freed memory comes back with the rewind, all at once.
    options.deallocator = [](void *, void *) {};
    // Parse errors are never looked at; recording them only costs memory.
    options.max_errors = 0;
    std::string capped;
    const std::string_view page = CapNesting(utf8Page, capped);
    const GumboOutput *output = gumbo_parse_with_options(&options, page.data(), page.size());
    if (output && output->root && output->root->type == GUMBO_NODE_ELEMENT)
        use(output->root->v.element);
}

} // namespace html
