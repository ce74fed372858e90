/* What the component's shared library shows to its hosts. Every other symbol of the library is
 * hidden, so internal work never changes what a host links against. */
#ifndef QUORVELT_EXPORTA_H
#define QUORVELT_EXPORTA_H

#if defined(__GNUC__) || defined(__clang__)
#define QUORVELT_API __attribute__((visibility("default")))
#else
#define QUORVELT_API
#endif

#endif
