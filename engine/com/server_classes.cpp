#include "engine/com/server_classes.h"

#include <initializer_list>
#include <vector>

#include "engine/com/class_registration.h"

namespace kado {

std::span<const com::ServerClass> serverClassEntries()
{
    // Each group of classes keeps its own table beside its classes; a new group is one more
    // entry in this list.
    static const std::vector<com::ServerClass> all = [] {
        std::vector<com::ServerClass> classes;
        for (std::span<const com::ServerClass> group : {scriptClassEntries(), readerClassEntries(), serviceClassEntries()})
            for (const com::ServerClass& c : group) classes.push_back(c);  // copy-constructed: entries hold references
        return classes;
    }();
    return all;
}

}  // namespace kado
