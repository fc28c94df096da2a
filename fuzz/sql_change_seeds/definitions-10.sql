create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
drop index movies.by_released;
drop index by_genre_title on movies;
drop index movies.by_released
