#pragma once

// The small distance functions that the place lookup and the occasions share.
namespace lumarex {

// |cos(latitude)|, never below 0.01: how much a degree of longitude is worth
// against one of latitude.
double cosLatitudeFor(double latitudeDegrees);

// √d² · 110.574: a squared distance in degrees of latitude as kilometres.
double squaredDegreesToKm(double squaredDegrees);

// The equirectangular approximation on a sphere of radius 6371.0088 km, with
// the longitude difference taken the short way round.
double approximateDistanceKm(double latitude1, double longitude1, double latitude2, double longitude2);

}  // namespace lumarex
