// relay/CRVRegions.h — the regions a relay or a load balancer is asked about.
#pragma once
#include <cstdint>

// Travels as its number: in the load balancer's "x-Region" header and as a relay's `serverRegion`.
enum class CRVRegions : int32_t {
    Any = 0,
    NorthAmerica = 1,
    SouthAmerica = 2,
    Europe = 3,
    Asia = 4,
    Africa = 5,
    Oceania = 6,
};
