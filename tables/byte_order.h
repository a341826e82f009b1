// Little-endian integers and doubles in byte buffers, as table and memo
// files store them, independent of the host's byte order.
#ifndef TABLES_BYTE_ORDER_H_
#define TABLES_BYTE_ORDER_H_

#include <bit>
#include <cstdint>

namespace tables {

inline uint64_t GetLe(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

inline void PutLe(char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    p[i] = static_cast<char>(v & 0xFF);
    v >>= 8;
  }
}

inline uint16_t GetLe16(const char* p) { return static_cast<uint16_t>(GetLe(p, 2)); }
inline uint32_t GetLe32(const char* p) { return static_cast<uint32_t>(GetLe(p, 4)); }
inline void PutLe16(char* p, uint16_t v) { PutLe(p, v, 2); }
inline void PutLe32(char* p, uint32_t v) { PutLe(p, v, 4); }

inline double GetLeDouble(const char* p) { return std::bit_cast<double>(GetLe(p, 8)); }
inline void PutLeDouble(char* p, double v) { PutLe(p, std::bit_cast<uint64_t>(v), 8); }

}  // namespace tables

#endif  // TABLES_BYTE_ORDER_H_
