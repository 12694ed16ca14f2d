// Core runtime library.
