/*
 * Keeps the memory as two lists that trade nodes, so emptying and refilling it copy no nodes.
 */
#include "tactics/sighting_memory.h"

#include "server_link/server_reader.h"

namespace vormak {

void pushFront(SightingMemory* memory, const Sighting& sighting) {
  if (memory->spare.empty()) {
    memory->sightings.push_front(sighting);
    return;
  }
  memory->sightings.splice_after(memory->sightings.before_begin(), memory->spare,
                                 memory->spare.before_begin());
  memory->sightings.front() = sighting;
}

void clear(SightingMemory* memory) {
  // The nodes move to the front of `spare` still holding their values; a pointer to one stays
  // valid, but a later pushFront may overwrite what it points at.
  memory->spare.splice_after(memory->spare.before_begin(), memory->sightings);
}

void storeRadarSighting(ServerReader* reader, Sighting* working, SightingMemory* memory) {
  reader->readReal(&working->distance);
  reader->readInteger(&working->code);
  reader->readReal(&working->angle);
  pushFront(memory, *working);
}

void ageingTick(SightingMemory* memory, int* ageCounter) {
  if (++*ageCounter == 5) {
    clear(memory);
    *ageCounter = 0;
  }
}

}  // namespace vormak
