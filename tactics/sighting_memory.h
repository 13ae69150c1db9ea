#pragma once
// The robot's memory of what its radar has seen: a list of sightings, newest
// at the front. A sighting enters only at the front and is never changed; the
// only removal is emptying the whole memory. The ageing tick empties it at the
// end of every fifth step, so it never holds more than five sightings.
//
// Nodes of emptied sightings are kept for reuse, so after the first few
// sightings storing one allocates nothing.

#include <forward_list>

#include "tactics/sighting.h"

namespace vormak {

class ServerReader;

struct SightingMemory {
  std::forward_list<Sighting> sightings;  ///< newest first
  std::forward_list<Sighting> spare;      ///< emptied nodes, ready for reuse
};

/// Stores a copy of `sighting` at the front.
void pushFront(SightingMemory* memory, const Sighting& sighting);
/// Removes every sighting; the memory stays usable.
void clear(SightingMemory* memory);

/// The Radar intake: reads a Radar message's distance, object code and angle
/// into the working record and stores a copy of it. Each read that fails
/// leaves its field as it was, and one sighting is stored whatever happened.
void storeRadarSighting(ServerReader* reader, Sighting* working, SightingMemory* memory);

/// Counts one step; on every fifth it empties the memory.
void ageingTick(SightingMemory* memory, int* ageCounter);

}  // namespace vormak
