/*
 * Defines CAR ahead of CARD, whose constructor receives it; definition order here is
 * initialization order.
 */
#include "data/card_globals.h"

namespace gs::data {

CardRecord CAR;
CardFile CARD{CAR, "CARD.DAT"};

}  // namespace gs::data
