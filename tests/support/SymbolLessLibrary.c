/* A library that holds none of the functions asked of it: built under the
   soname of a library Glintrove loads when first needed, it stands for that
   library missing from a machine. */
int glintrove_symbol_less_library;
