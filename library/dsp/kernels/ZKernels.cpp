// Vector kernel library.
