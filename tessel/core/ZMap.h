#pragma once
// An ordered map from keys to values, one value per key, in ascending key order. It has no lock:
// its holder serialises access. Beside Mapping, holders use the ordinary ordered-map operations.
// Thread: the holder's.

#include <map>

namespace orvel
{

template <class K, class V> class ZMap : public std::map<K, V>
{
public:
    // Assigns the value stored under key and answers true; answers false and leaves value as it was
    // when key is absent.
    bool Mapping(V& value, K key) const
    {
        auto it = this->find(key);
        if (it == this->end())
            return false;
        value = it->second;
        return true;
    }
};

} // namespace orvel
