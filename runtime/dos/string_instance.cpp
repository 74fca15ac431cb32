// The one instantiation of std::string that the DOS build links. The
// standard headers declare it extern, for the library that a hosted build
// links; here there is none, so its members are made once, here.
#include <string>

template class std::basic_string<char>;
