#pragma once
// One source's run: its new generation built and put in use. A reader
// thread reads the files to read into a queue; the loader takes documents
// from it into the copy of the current generation or into new shards,
// whose text indexes are built beside the loading; what the run passed
// over is named, and the generation goes in use once it is on disk.

#include "index/SourcePlan.h"

#include <cstddef>

// Builds the source's new generation and puts it in use: a copy of the
// current one without what changed or went (unless nothing of it is
// kept), and what is read either in new shards of about shardBytes of
// text, each shard's text index built on a thread of its own while the
// next loads, or, for a small change, in its last shard. done: bytes of
// the run's files read so far, of total, told to progress as they grow.
void UpdateSource(TSourcePlan &plan, const TIndexProgress &progress, long long &done, long long total,
                  std::size_t shardBytes, TIndexSummary &summary);
