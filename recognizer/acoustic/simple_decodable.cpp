/*
 * Instantiates the decodable for both stores the header declares extern.
 */
#include "recognizer/acoustic/simple_decodable.h"

namespace DX_SR {

template class SimpleDecodable<ObservationStream>;
template class SimpleDecodable<SyncObservationStream>;

}  // namespace DX_SR
