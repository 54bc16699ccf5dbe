/* The benchmark's peer: the same extraction with libpng. Decodes both
   pictures to 8-bit RGB, compares them with a plain loop, and writes the
   result at level 9 with the Sub filter and a tRNS chunk naming white.
   Everything else is libpng's default, as a program on libpng writes it:
   with a filter other than None that includes zlib's Z_FILTERED strategy.
   With --reverse the pixels that differ are kept and the others painted.
   usage: libpng-extract [--reverse] PICTURE1 PICTURE2 OUTPUT */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char* Decode(const char* path, png_uint_32* w, png_uint_32* h) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    unsigned char* pixels = NULL;
    png_bytep* rows = NULL;
    if (setjmp(png_jmpbuf(png))) {
        free(pixels);
        free(rows);
        png_destroy_read_struct(&png, &info, NULL);
        fclose(f);
        return NULL;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *w = png_get_image_width(png, info);
    *h = png_get_image_height(png, info);
    pixels = malloc((size_t)*w * *h * 3);
    rows = malloc(sizeof(png_bytep) * *h);
    for (png_uint_32 y = 0; y < *h; ++y) rows[y] = pixels + (size_t)y * *w * 3;
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, NULL);
    free(rows);
    fclose(f);
    return pixels;
}

int main(int argc, char** argv) {
    const int reverse = argc == 5 && strcmp(argv[1], "--reverse") == 0;
    argv += reverse;
    argc -= reverse;
    if (argc != 4) return 2;
    png_uint_32 w1, h1, w2, h2;
    unsigned char* a = Decode(argv[1], &w1, &h1);
    unsigned char* b = Decode(argv[2], &w2, &h2);
    if (!a || !b || w1 != w2 || h1 != h2) return 1;
    const size_t n = (size_t)w1 * h1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char* p = a + 3 * i;
        const unsigned char* q = b + 3 * i;
        const int differ = p[0] != q[0] || p[1] != q[1] || p[2] != q[2];
        if (differ != reverse) p[0] = p[1] = p[2] = 255;
    }
    FILE* f = fopen(argv[3], "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return 1;
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, w1, h1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_16 white = {0, 255, 255, 255, 0};
    png_set_tRNS(png, info, NULL, 0, &white);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < h1; ++y) png_write_row(png, a + (size_t)y * w1 * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
    free(a);
    free(b);
    return 0;
}
