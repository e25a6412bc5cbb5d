#pragma once

#include <cstdint>
#include <string>

#include "platform/database/connection.h"

namespace lumora::db::internal {

// Fills an error as every database operation reports it.
inline void setError(Error& error, std::int32_t code, std::u16string description)
{
    error.resultCode = code;
    error.description = std::move(description);
    error.source = std::u16string(kErrorSource);
}

}  // namespace lumora::db::internal
