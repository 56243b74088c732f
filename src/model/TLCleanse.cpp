#include "TLCleanse.h"

#include <openssl/crypto.h>

void TLCleanse(void* bytes, size_t length)
{
    if (length > 0) OPENSSL_cleanse(bytes, length);
}

void TLCleanse(std::string& text)
{
    // Growing to the capacity never reallocates, and makes every byte of the buffer part of the
    // value, so that the wipe reaches what earlier, longer values left behind.
    text.resize(text.capacity());
    TLCleanse(text.data(), text.size());
    text.clear();
}

void TLCleanse(fe::Data& data)
{
    data.resize(data.capacity());
    TLCleanse(data.data(), data.size());
    data.clear();
}
