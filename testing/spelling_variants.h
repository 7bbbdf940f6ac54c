// The other spellings under which a track appears in some files: mix tag
// dropped or added, another "feat." style, "&" swapped with "and", accents
// dropped, all lower or all upper case, a one-letter typo, or a doubled
// space. A variant makes one change, or two.
#pragma once

#include "random_source.h"
#include "track_names.h"

namespace mixlore::testing {

// One attempt at a variant of `original`. Returns false when the changes
// drawn do nothing to this track (say, "feat." style without a guest); the
// caller draws again. `spelling` receives the variant as written, `parts`
// the parts after the changes that act on parts (mix tag, "feat." style,
// "&", and the typo, which lands in the title proper), so that the caller
// can check the variant's identity.
bool make_variant(const TrackParts& original, RandomSource& rng, Spelling& spelling,
                  TrackParts& parts);

}  // namespace mixlore::testing
