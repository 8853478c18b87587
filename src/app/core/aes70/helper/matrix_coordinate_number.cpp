/*
 * Converts both ways between crosspoint and object number: 10203 gives a = 203, so column 1, row
 * 2.
 */
#include "core/aes70/helper/matrix_coordinate_number.h"

MatrixCoordinateNumber matrixCoordinateFromObjectNumber(qint64 objectNumber)
{
    const qint64 a = objectNumber - 10000;
    qint64 remainder = a % 100;
    if (remainder < 0)
        remainder += 100;
    return {int(a / 100 - 1), int(remainder - 1)};
}

qint64 crosspointObjectNumber(int column, int row)
{
    return 10101 + 100 * qint64(column) + row;
}
